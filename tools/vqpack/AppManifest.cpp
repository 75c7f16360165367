/*
 * Turns the packer's words for elevation and scope into enum values and back, and writes or
 * rewrites the XML application manifest that a setup executable carries. BuildAppManifest
 * assembles the document from fixed text in a fixed order: dependency, trust info, compatibility,
 * then window settings. Its arguments choose the execution level, the common controls dependency
 * and DPI awareness. AsInvokerManifest does not rebuild a manifest: it edits the existing text, so
 * everything but the level value stays byte for byte.
 */
#include "AppManifest.h"

#include <stdexcept>

#include "base/StringList.h"

namespace ux::vqpack {

bool ParseElevation(const std::string& text, TElevation& out) {
    // Matching goes through SameText, so any case is accepted; out is written only on a match, so
    // on false it keeps what the caller had.
    if (SameText(text, "admin")) out = TElevation::Admin;
    else if (SameText(text, "highest")) out = TElevation::Highest;
    else if (SameText(text, "user")) out = TElevation::User;
    else return false;
    return true;
}

const char* ElevationName(TElevation e) {
    switch (e) {
        case TElevation::Admin: return "admin";
        case TElevation::Highest: return "highest";
        case TElevation::User: return "user";
    }
    // Reached only for a value outside the three enumerators, which such a value gets named as
    // admin.
    return "admin";
}

std::string BuildAppManifest(TElevation elevation, bool dpiAware, bool commonControls) {
    // User maps to asInvoker, so the program starts with its caller's rights and asks for no
    // elevation.
    const char* level = elevation == TElevation::Admin     ? "requireAdministrator"
                        : elevation == TElevation::Highest ? "highestAvailable"
                                                           : "asInvoker";
    std::string m =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n";
    if (commonControls)
        m += "  <dependency>\r\n"
             "    <dependentAssembly>\r\n"
             "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"\r\n"
             "                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\r\n"
             "    </dependentAssembly>\r\n"
             "  </dependency>\r\n";
    m += "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
        "    <security>\r\n"
        "      <requestedPrivileges>\r\n"
         "        <requestedExecutionLevel level=\"";
    m += level;
    m += "\" uiAccess=\"false\"/>\r\n"
         "      </requestedPrivileges>\r\n"
         "    </security>\r\n"
         "  </trustInfo>\r\n"
         "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\r\n"
         "    <application>\r\n"
         "      <supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\r\n"  // Vista
         "      <supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\r\n"  // 7
         "      <supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\r\n"  // 8
         "      <supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\r\n"  // 8.1
         "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\r\n"  // 10, 11
         "    </application>\r\n"
         "  </compatibility>\r\n";
    // Long paths: the setup's file calls take paths past 259 characters
    // where the system allows them.
    m += "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
         "    <windowsSettings>\r\n";
    if (dpiAware)
        m += "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>\r\n";
    // longPathAware is written whatever the arguments are; dpiAware is written only when asked
    // for.
    m += "      <longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>\r\n"
         "    </windowsSettings>\r\n"
         "  </application>\r\n"
         "</assembly>\r\n";
    return m;
}

bool ParseScope(const std::string& text, TScope& out) {
    if (SameText(text, "machine")) out = TScope::Machine;
    else if (SameText(text, "user")) out = TScope::User;
    else if (SameText(text, "ask")) out = TScope::Ask;
    else return false;
    return true;
}

std::string AsInvokerManifest(const std::string& manifest) {
    const std::string attribute = "requestedExecutionLevel";
    const std::size_t element = manifest.find(attribute);
    // The level attribute is looked for only after the element's name, so a level=" earlier in the
    // text is never taken; a missing element or attribute carries npos on to end, which then
    // throws.
    const std::size_t level = element == std::string::npos ? element : manifest.find("level=\"", element);
    const std::size_t end = level == std::string::npos ? level : manifest.find('"', level + 7);
    if (end == std::string::npos) throw std::runtime_error("its manifest names no execution level");
    // 7 is the length of level=", so the kept prefix ends just after the opening quote and the
    // suffix starts at the closing one: in level="requireAdministrator" uiAccess="false", only
    // requireAdministrator is swapped for asInvoker.
    return manifest.substr(0, level + 7) + "asInvoker" + manifest.substr(end);
}

}  // namespace ux::vqpack
