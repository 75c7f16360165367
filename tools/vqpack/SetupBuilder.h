#pragma once
// Builds a setup executable: the package stream of a project put into a
// copy of the stub as the RCDATA resource VQ_STORAGE, with the DIALOGS and
// CLIENT_DLL libraries, the author's icon and version block, and the
// application manifest.
#include <string>

#include "PackageWriter.h"
#include "PeResources.h"
#include "ProjectFile.h"

namespace ux::vqpack {

// Writes the setup to `outPath`: everything is written (and signed) in a
// private folder made beside it, and the finished setup is renamed into
// place at the end: when anything fails, no new file is left behind (an
// older file of that name stays as it was), nor the folder. When the project's
// signing options are set, the uninstaller is signed before it is put in
// (so the program that lands on the customer's disk is signed too), and the
// setup is signed last, after every other byte is written. Raises the errors
// of the steps (EPeError for a stub that is not a 32-bit PE, stream errors,
// ESigningError). `uninstallerPath` is the uninstaller carried by a setup
// that registers uninstall (empty: none).
// With `loaderPath` (Stub=packed) the setup is that loader, carrying the
// package and `stubPath` as its engine (VQ_ENGINE, storage/PackedEngine.h).
TBuildSummary BuildSetup(const TPackageProject& project, const std::string& stubPath, const std::string& outPath,
                         const TProgressFn& progress = {}, const std::string& uninstallerPath = {},
                         const std::string& loaderPath = {});

// Name of the RCDATA resource that holds the SHA-256 (64 hex digits) of the
// package stream, so that a changed package is told apart from a changed
// stub.
extern const char* const kPackageDigestResource;

// Puts a package stream held in a file into a copy of the stub, written to
// `out`; the other resources follow the project. Used by BuildSetup.
// `userUninstallerPath` is the per-user uninstaller (asInvoker) of a
// project with Scope=user or ask.
// A packed setup passes its engine coded (`engineResource`, the VQ_ENGINE
// bytes) and its uninstallers in the VQ_UNINSTALLER form, in place of the
// two paths.
struct TPackedParts {
    std::string EngineResource;
    std::string Uninstaller, UserUninstaller;
};
void WriteSetupImage(const TPackageProject& project, const std::string& stubPath, const std::string& packagePath,
                     TStream& out, const std::string& uninstallerPath = {},
                     const std::string& userUninstallerPath = {}, const TPackedParts* packed = nullptr);

// The uninstaller of a packed setup: the loader at `loaderPath` with the
// manifest (made asInvoker when `user`) and version block of the plain
// uninstaller at `uninstallerPath`, the setup's engine and the
// uninstaller's mark, written to `outPath`.
void MakePackedUninstaller(const std::string& loaderPath, const std::string& uninstallerPath,
                           const std::string& engineResource, bool user, const std::string& outPath);

// The package's look on a program of the setup: its icon, version block
// and the application manifest with that elevation (`dialogs`: with the
// common controls, for a program that shows dialogs). iconPixels > 0
// keeps only the icon's images up to that size (IconUpTo).
void PutLook(TPeImage& image, const TPackageProject& project, TElevation elevation, bool dialogs = true,
             unsigned iconPixels = 0);

// Name of the RCDATA resource that carries the uninstaller (coded like
// DIALOGS and CLIENT_DLL, storage/CarriedLibrary.h).
inline constexpr const char* kUninstallerResource = "UNINSTALLER";
// The same program with an asInvoker manifest, which a per-user setup puts
// into the product's folder.
inline constexpr const char* kUserUninstallerResource = "UNINSTALLER_USER";

// Puts the uninstaller into the image as UNINSTALLER (coded as PackLibrary
// does with `lzma` and `dictionary`), or takes an earlier one out when
// `uninstallerPath` is empty. Raises EPeError when the file is
// not a 32-bit PE image. (The one place the uninstaller's bytes pass
// through on their way into a setup.)
void EmbedUninstaller(TPeImage& image, const std::string& uninstallerPath, bool lzma, std::uint32_t dictionary,
                      const char* resource = kUninstallerResource);

// Writes a copy of the uninstaller at `from` to `to` with its manifest's
// execution level made asInvoker. Raises EPeError when it has no manifest.
void MakeUserUninstaller(const std::string& from, const std::string& to);

// Whether the setup would hold zlib-coded data: a file the project codes
// with zlib, or a carried library (dialogs, client library, uninstaller,
// language tables), which takes the package's coding and is zlib-coded
// unless that is LZMA. Such a setup needs an engine with zlib's inflater.
bool HoldsZlibData(const TPackageProject& project);

}  // namespace ux::vqpack
