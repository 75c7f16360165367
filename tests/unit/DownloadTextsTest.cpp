/*
 * Checks the text helpers of the download step: the local file name for a component, the size and
 * modem-time status line, the progress line, the HTML instructions page, the address sent over the
 * wire, and the write-error message. Several helpers read the global CompTexts table of translated
 * lines. Tests fill that table to check a translation and clear it afterwards, after which the
 * built-in English text is used again.
 */
#include <gtest/gtest.h>

#include <string>

#include "compsetup/DownloadManager.h"
#include "storage/PackageTexts.h"

using namespace ux;

TEST(DownloadTexts, FileNameTakesTheAddressExtension) {
    struct Case {
        const char* name;
        const char* address;
        const char* expected;
    } cases[] = {
        {"uxSetup Related Files", "http://www.example.com/files/uxsetup.stg", "uxSetup Related Files.stg"},
        {"Comp", "http://host:8080/a/b.c/file.stg", "Comp.stg"},
        // No dot in the last segment: no extension, not ".com/file".
        {"Comp", "http://www.example.com/file", "Comp"},
        {"Comp", "http://host/get.stg?id=7", "Comp.stg"},
        {"Comp", "", "Comp"},
        {"Comp", "C:\\files\\comp.stg", "Comp.stg"},
        // A section name cannot lead out of the temporary folder.
        {"..\\..\\Windows\\evil", "http://h/x.stg", ".._.._Windows_evil.stg"},
    };
    // The extension comes from the last path segment only, with any query cut off. Backslashes in
    // the name turn into underscores, so the resulting name stays a single file name.
    for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.name, c.address), c.expected) << c.address;
}

TEST(DownloadTexts, StatusLineEstimatesModemTime) {
    // 192085 bytes are 187 whole KiB, and at 3600 bytes a second they take 53 whole seconds; both
    // values round down.
    EXPECT_EQ(DownloadStatusText(192085), "The total size is 187K. Download time for 28.8 BPS modem is 53 sec");
    EXPECT_EQ(DownloadStatusText(0), "The total size is None. Download time for 28.8 BPS modem is 0 sec");
    // 432000 bytes take 120 seconds, which prints as "2 min 0 sec" with the zero seconds kept.
    EXPECT_EQ(DownloadStatusText(7200 * 60), "The total size is 421K. Download time for 28.8 BPS modem is 2 min 0 sec");
    // A translated package's lines, units included.
    CompTexts.assign(static_cast<std::size_t>(tlTextLineEnd), "");
    CompTexts[tlDownloadTotal] = "Gesamtgröße %s. Downloadzeit mit 28,8-Modem: %s";
    CompTexts[tlDurationHour] = "Std.";
    CompTexts[tlDurationMinute] = "Min.";
    CompTexts[tlDurationSecond] = "Sek.";
    // 3725 seconds split into 1 hour, 2 minutes and 5 seconds, each followed by its translated
    // unit.
    EXPECT_EQ(DownloadStatusText(3600 * 3725), "Gesamtgröße 13.1M. Downloadzeit mit 28,8-Modem: 1 Std. 2 Min. 5 Sek.");
    CompTexts[tlDownloadDone] = "%s % fertig (%s)";
    EXPECT_EQ(DownloadProgressText(42, 4096), "42 % fertig (4K)");
    CompTexts.clear();
    // With the table cleared, the built-in English line is used, which puts the percent sign
    // before the number.
    EXPECT_EQ(DownloadProgressText(42, 4096), "%42 Done (4K)");
}

TEST(DownloadTexts, InstructionsPageListsComponents) {
    TManifestText manifest(
        "[Tools]\r\nWebAddress=http://h/tools.stg?a=1&b=2\r\nWebSize=192085\r\n"
        "[<Odd> & \"Name\"]\r\nWebAddress=http://h/odd.stg\r\nWebSize=10\r\n");
    // An identity mapping, so the components keep the manifest values as written.
    auto same = [](const std::string& s) { return s; };
    TCompSetupComponent tools(manifest, "Tools", same), odd(manifest, "<Odd> & \"Name\"", same);
    // The product name mixes markup with non-ASCII letters: the markup must be escaped and the
    // letters kept as UTF-8.
    std::string page = InstructionsPage("Hello <b> Łódź 测试", {&tools, &odd});
    // The page is written as UTF-8 and says so.
    EXPECT_EQ(page.rfind("<html><head><meta charset=\"utf-8\"><title>Download shared system components.</title>", 0),
              0u);
    EXPECT_NE(page.find("In order to use Hello &lt;b&gt; Łódź 测试 on your computer"), std::string::npos);
    // Each component row shows the name, the size in KiB and the address, with & escaped in both
    // the href and the visible text.
    EXPECT_NE(page.find("<tr><td  bgcolor=\"#FFF0CA\" ><font size=\"2\">Tools</font></td><td  bgcolor=\"#FFF0CA\" "
                        "align=\"center\" width=\"100\"><font size=\"2\">187K</font></td><td  bgcolor=\"#FFF0CA\" ><a "
                        "href=\"http://h/tools.stg?a=1&amp;b=2\"><font size=\"2\">http://h/tools.stg?a=1&amp;b=2</font>"
                        "</td></tr><tr>"),
              std::string::npos);
    EXPECT_NE(page.find(">&lt;Odd&gt; &amp; &quot;Name&quot;<"), std::string::npos);
    // No %LIST% placeholder may remain in the finished page.
    EXPECT_EQ(page.find("%LIST%"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 22), "</table></body></html>");
}

TEST(DownloadTexts, WireAddressEncodesOnlyWhatIsNotAscii) {
    struct Case {
        const char* address;
        const char* wire;
    } cases[] = {
        {"http://h/tools.stg", "http://h/tools.stg"},
        {"http://h/Ωμέγα 测试.stg", "http://h/%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1 %E6%B5%8B%E8%AF%95.stg"},
        // Escapes already written, the query and the fragment stay as they are.
        {"http://h/a%20b.stg?n=ß#ü", "http://h/a%20b.stg?n=%C3%9F#%C3%BC"},
        // The host is no path: never percent-encoded.
        {"http://bücher.example", "http://bücher.example"},
        {"http://bücher.example/ä", "http://bücher.example/%C3%A4"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Only non-ASCII bytes after the host are escaped, as uppercase hex of their UTF-8 bytes.
        // Spaces and escapes already present stay as they are.
        EXPECT_EQ(WireAddress(c.address), c.wire);
    }
}

TEST(DownloadTexts, WriteErrorKeepsThePathWhole) {
    // "\n" inside a path is part of a folder name, never a line break.
    const std::string text = CannotWriteFileMessage("C:\\T\\new folder\\x.dll");
    // The path sits in quotes on its own line, with CRLF line breaks.
    EXPECT_EQ(text.rfind("Cannot write to file:\r\n\"C:\\T\\new folder\\x.dll\"\r\n\r\nPossible reasons:\r\n", 0), 0u)
        << text;
    // A translated package's own line is the one shown.
    CompTexts.assign(static_cast<std::size_t>(tlWriteError) + 1, "");
    // The backslash-n written into the translated line becomes CRLF, and the path goes in without
    // quotes.
    CompTexts[tlWriteError] = "Kann nicht schreiben:\\n%s";
    EXPECT_EQ(CannotWriteFileMessage("C:\\x.dll"), "Kann nicht schreiben:\r\nC:\\x.dll");
    CompTexts.clear();
}
