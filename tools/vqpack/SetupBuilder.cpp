#include "SetupBuilder.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "AppManifest.h"
#include "Paths.h"
#include "PeResources.h"
#include "TempFiles.h"
#include "VersionBlock.h"
#include "storage/CarriedLibraryWriter.h"
#include "storage/PackedEngine.h"
#include "storage/Sha256.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + path + "\".");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces type/1 (every language) by `bytes`, keeping the language of the
// stub's own entry when it has one.
void PutById(TPeImage& img, std::uint16_t type, std::string bytes) {
    TResource r;
    r.Type = TResId::Number(type);
    r.Name = TResId::Number(1);
    r.Lang = 1033;
    if (const TResource* old = img.Find(r.Type, r.Name)) r.Lang = old->Lang;
    r.Data = std::move(bytes);
    img.Put(std::move(r));
}

}  // namespace

const char* const kPackageDigestResource = "VQ_SHA256";
// The largest icon image a packed engine's windows show (a dialog's 32 px
// icon at 150 % scaling).
constexpr unsigned kEngineIconPixels = 48;

void EmbedUninstaller(TPeImage& image, const std::string& uninstallerPath, bool lzma, std::uint32_t dictionary,
                      const char* resource) {
    image.Remove(TResId::Number(rtRcData), TResId::Named(resource));
    if (uninstallerPath.empty()) return;
    try {
        TPeImage check(uninstallerPath);
    } catch (const EPeError& e) {
        throw EPeError("Uninstaller \"" + uninstallerPath + "\": " + e.Message());
    }
    image.PutRcData(resource, PackLibrary(uninstallerPath, lzma, dictionary));
}

void MakeUserUninstaller(const std::string& from, const std::string& to) {
    TPeImage img(from);
    const TResource* manifest = img.Find(TResId::Number(rtManifest), TResId::Number(1));
    if (!manifest) throw EPeError("Uninstaller \"" + from + "\": it has no manifest");
    TResource edited = *manifest;
    edited.FilePath.clear();  // the bytes, edited, in place of the region of the file
    try {
        edited.Data = AsInvokerManifest(manifest->Bytes());
    } catch (const std::runtime_error& e) {
        throw EPeError("Uninstaller \"" + from + "\": " + e.what());
    }
    img.Put(std::move(edited));
    img.Write(to);
}

void MakePackedUninstaller(const std::string& loaderPath, const std::string& uninstallerPath,
                           const std::string& engineResource, bool user, const std::string& outPath) {
    TPeImage img(loaderPath);
    const TPeImage plain(uninstallerPath);
    // The uninstaller's own manifest and version block, never the
    // product's: the shared copy is kept or replaced by its version, and
    // elevation is the setup's business.
    // (An uninstaller without them gets the loader's manifest and no
    // version block, as a plain setup would carry it.)
    const TResource* manifest = plain.Find(TResId::Number(rtManifest), TResId::Number(1));
    if (!manifest) manifest = img.Find(TResId::Number(rtManifest), TResId::Number(1));
    if (!manifest) throw EPeError("Loader \"" + loaderPath + "\": it has no manifest");
    const TResource* version = plain.Find(TResId::Number(rtVersion), TResId::Number(1));
    std::string manifestBytes = manifest->Bytes();
    if (user) {
        try {
            manifestBytes = AsInvokerManifest(manifestBytes);
        } catch (const std::runtime_error& e) {
            throw EPeError("Uninstaller \"" + uninstallerPath + "\": " + e.what());
        }
    }
    PutById(img, rtManifest, std::move(manifestBytes));
    if (version) PutById(img, rtVersion, version->Bytes());
    img.PutRcData(UX_ENGINE_RESOURCE, engineResource);
    img.PutRcData(UX_UNINSTALLER_MARK, "1");
    img.Write(outPath);
}

void WriteSetupImage(const TPackageProject& project, const std::string& stubPath, const std::string& packagePath,
                     TStream& out, const std::string& uninstallerPath, const std::string& userUninstallerPath,
                     const TPackedParts* packed) {
    TPeImage img(stubPath);
    std::int64_t size;
    {
        TFileStream pkg(packagePath, os::fmOpenRead | os::fmShareDenyWrite);
        size = pkg.GetSize();
    }
    img.PutRcDataFromFile("VQ_STORAGE", packagePath, 0, static_cast<std::uint32_t>(size));
    img.PutRcData(kPackageDigestResource, Sha256OfFile(packagePath));
    // The carried programs take the package's coding: LZMA unless the
    // project keeps the classic zlib (or stored) format.
    const bool lzma = project.Coding == TCoding::Lzma;
    const std::uint32_t dictionary = project.DictionaryMB << 20;
    // The languages after the first, coded as a carried library is: a stub
    // that knows one language never opens this resource and shows the
    // first, in the package itself.
    img.Remove(TResId::Number(rtRcData), TResId::Named(kLanguageTablesResource));
    if (!project.LanguageTables.empty())
        img.PutRcData(kLanguageTablesResource,
                      PackBytes(FormatLanguageTables(project.LanguageTables), lzma, dictionary));
    const TResId rc = TResId::Number(rtRcData);
    img.Remove(rc, TResId::Named("DIALOGS"));
    img.Remove(rc, TResId::Named("CLIENT_DLL"));
    if (!project.DialogsLibrary.empty())
        img.PutRcData("DIALOGS", PackLibrary(project.DialogsLibrary, lzma, dictionary));
    if (!project.ClientLibrary.empty())
        img.PutRcData("CLIENT_DLL", PackLibrary(project.ClientLibrary, lzma, dictionary));
    // Only a setup that registers uninstall has use for the uninstaller; a
    // per-user one only for the asInvoker copy, "ask" for both.
    const bool registers = (project.Flags & pfRegisterUninstall) != 0;
    EmbedUninstaller(img, registers && project.Scope != TScope::User && !packed ? uninstallerPath : std::string(),
                     lzma, dictionary);
    EmbedUninstaller(img, registers && project.Scope != TScope::Machine && !packed ? userUninstallerPath : std::string(),
                     lzma, dictionary, kUserUninstallerResource);
    if (packed) {
        // The engine, coded into its loader, and the uninstallers that are
        // this loader around it, without it.
        img.PutRcData(UX_ENGINE_RESOURCE, packed->EngineResource);
        for (auto [name, bytes] : {std::make_pair(UX_UNINSTALLER_RESOURCE, &packed->Uninstaller),
                                   std::make_pair(UX_USER_UNINSTALLER_RESOURCE, &packed->UserUninstaller)}) {
            img.Remove(rc, TResId::Named(name));
            if (!bytes->empty()) img.PutRcData(name, PackBytes(*bytes, lzma, dictionary));
        }
    }
    PutLook(img, project, project.Elevation, !packed);
    img.Write(out);
}

void PutLook(TPeImage& img, const TPackageProject& project, TElevation elevation, bool dialogs,
             unsigned iconPixels) {
    if (!project.Icon.empty()) {
        try {
            const std::string ico = ReadAll(project.Icon);
            img.ReplaceMainIcon(iconPixels ? IconUpTo(ico, iconPixels) : ico);
        } catch (const EPeError& e) {
            throw EPeError("Icon \"" + project.Icon + "\": " + e.Message());
        }
    }
    if (project.HasVersion) PutById(img, rtVersion, BuildVersionBlock(project.Version));
    // One manifest: ours. Others (isolation manifests of DLLs) do not
    // belong in an executable.
    const TResId man = TResId::Number(rtManifest);
    std::uint16_t lang = 1033;
    if (const TResource* old = img.Find(man, TResId::Number(1))) lang = old->Lang;
    for (bool again = true; again;) {
        again = false;
        for (const TResource& r : img.Resources())
            if (r.Type == man) {
                img.Remove(man, TResId(r.Name));
                again = true;
                break;
            }
    }
    TResource m;
    m.Type = man;
    m.Name = TResId::Number(1);
    m.Lang = lang;
    m.Data = BuildAppManifest(elevation, project.DpiAware, dialogs);
    img.Put(std::move(m));
}

TBuildSummary BuildSetup(const TPackageProject& project, const std::string& stubPath, const std::string& outPath,
                         const TProgressFn& progress, const std::string& uninstallerPath,
                         const std::string& loaderPath) {
    const bool packed = !loaderPath.empty();
    // The same file under any name (a link, "./", another case): compared by
    // what the system says is the file, not by the text of the path.
    for (const std::string& input : project.Inputs) {
        std::error_code ec;
        if (fs::equivalent(FsPath(outPath), FsPath(input), ec))
            throw EFCreateError("The output \"" + outPath + "\" is an input of the build (" + input +
                                "); it would be overwritten");
    }
    for (const std::string& program : {stubPath, uninstallerPath, loaderPath}) {
        std::error_code ec;
        if (!program.empty() && fs::equivalent(FsPath(outPath), FsPath(program), ec))
            throw EFCreateError("The output \"" + outPath + "\" is " +
                                (program == stubPath      ? "the stub"
                                 : program == loaderPath ? "the loader"
                                                         : "the uninstaller") +
                                "; it would be overwritten");
    }
    { TPeImage check(stubPath); }  // refuse a bad stub before coding any file
    if (packed) {
        try {
            TPeImage check(loaderPath);
        } catch (const EPeError& e) {
            throw EPeError("Loader \"" + loaderPath + "\": " + e.Message());
        }
    }
    if ((project.Flags & pfRegisterUninstall) && !uninstallerPath.empty()) {
        try {
            TPeImage check(uninstallerPath);
        } catch (const EPeError& e) {
            throw EPeError("Uninstaller \"" + uninstallerPath + "\": " + e.Message());
        }
    }
    fs::path folder = FsPath(outPath).parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);  // a failure shows when the folder is made
    // Everything before the finished setup is written, and signed, in a
    // folder nobody else can reach, on the output's file system: another
    // user who can write beside the output can neither plant a link where
    // vqpack writes nor swap a file between its signing and its rename. It
    // goes with all it holds however the build ends.
    TPrivateFolder work(folder.empty() ? std::string(".") : PathText(folder));
    // The uninstaller is installed as a program of its own: it is signed
    // before it goes in, so that what lands on the disk is signed too. A
    // signing problem shows here, before any file is coded.
    const bool registers = (project.Flags & pfRegisterUninstall) && !uninstallerPath.empty();
    std::string signedUninstaller = uninstallerPath;
    if (project.Signing.Enabled() && registers && !packed) {
        signedUninstaller = work.Reserve("uninstaller.exe");
        SignFile(project.Signing, uninstallerPath, signedUninstaller);
    }
    std::string userUninstaller;
    if (project.Scope != TScope::Machine && registers && !packed) {
        userUninstaller = work.Reserve("uninstaller-user.exe");
        MakeUserUninstaller(uninstallerPath, userUninstaller);
        if (project.Signing.Enabled()) {
            const std::string signedCopy = work.Reserve("uninstaller-user-signed.exe");
            SignFile(project.Signing, userUninstaller, signedCopy);
            userUninstaller = signedCopy;
        }
    }
    // A packed setup's engine: the package's icon and version, and always
    // asInvoker (the loader's manifest asks for the elevation, and the
    // engine inherits it). Signed on its own: it is a program that runs.
    // Of the icon only the sizes its title bar and dialogs show: Explorer
    // shows the loader's, which keeps them all.
    std::string engine;
    if (packed) {
        const os::FileHandle h = work.Create("engine.exe", engine);
        TFileStream out(h, engine);
        TPeImage img(stubPath);
        PutLook(img, project, TElevation::User, true, kEngineIconPixels);
        img.Write(out);
    }
    if (packed && project.Signing.Enabled()) {
        const std::string unsignedEngine = engine;
        engine = work.Reserve("engine-signed.exe");
        SignFile(project.Signing, unsignedEngine, engine);
    }
    // A packed setup's uninstaller is the loader around the same engine:
    // signed whole, then carried without the engine, which the setup puts
    // back in when it installs it.
    TPackedParts parts;
    if (packed) parts.EngineResource = EncodePackedEngine(ReadAll(engine));
    if (packed && registers) {
        for (bool user : {false, true}) {
            if (user ? project.Scope == TScope::Machine : project.Scope == TScope::User) continue;
            std::string made = work.Reserve(user ? "uninstaller-user.exe" : "uninstaller.exe");
            MakePackedUninstaller(loaderPath, uninstallerPath, parts.EngineResource, user, made);
            if (project.Signing.Enabled()) {
                const std::string unsignedCopy = made;
                made = work.Reserve(user ? "uninstaller-user-signed.exe" : "uninstaller-signed.exe");
                SignFile(project.Signing, unsignedCopy, made);
            }
            (user ? parts.UserUninstaller : parts.Uninstaller) = SplitUninstaller(ReadAll(made), parts.EngineResource);
        }
    }
    std::string packagePath, setupPath;
    TBuildSummary sum;
    {
        const os::FileHandle h = work.Create("package.bin", packagePath);
        TFileStream out(h, packagePath);
        sum = WritePackageStream(project, out, progress);
    }
    {
        const os::FileHandle h = work.Create("setup.exe", setupPath);
        TFileStream out(h, setupPath);
        WriteSetupImage(project, packed ? loaderPath : stubPath, packagePath, out, signedUninstaller, userUninstaller,
                        packed ? &parts : nullptr);
    }
    std::string result = setupPath;
    if (project.Signing.Enabled()) {
        result = work.Reserve("signed.exe");
        SignFile(project.Signing, setupPath, result);
    }
    // Made private; the setup is an ordinary file.
    os::SetCreatedFileMode(result);
    ReplaceFileAt(result, outPath);
    return sum;
}

bool HoldsZlibData(const TPackageProject& project) {
    for (const TProjectFile& f : project.Files)
        if (f.Coding == TCoding::Zlib) return true;
    if (project.Coding == TCoding::Lzma) return false;
    // The same conditions as WriteSetupImage's for carrying each.
    return !project.DialogsLibrary.empty() || !project.ClientLibrary.empty() ||
           (project.Flags & pfRegisterUninstall) != 0 || !project.LanguageTables.empty();
}

}  // namespace ux::vqpack
