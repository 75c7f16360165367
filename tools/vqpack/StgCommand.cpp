/*
 * Runs the "vqpack stg" subcommands on storage files. RunStgCommand picks create, list, extract or
 * verify by the first word, Parse reads the remaining words into an Args accepting only the
 * options that command allows, and the chosen function returns the process exit code. The reading
 * commands share OpenStorage, which checks that the path is a regular file, opens it read-only and
 * turns the result into a message and a code. Create checks every name and input before a
 * TStgWriter is made; extract checks every name before anything is written, then writes each entry
 * to a temporary file in DIR and renames it into place. Entry names read from a storage pass
 * through Esc before they are printed.
 */
#include "StgCommand.h"

#include "Commands.h"

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "Paths.h"
#include "TempFiles.h"
#include "TerminalText.h"
#include "base/FileNames.h"
#include "base/OsApi.h"
#include "base/StringList.h"
#include "storage/Sha256.h"
#include "storage/tssMain.h"
#include "storage/tssWriter.h"

namespace ux::vqpack {

namespace {

const char* const kUsage =
    "Usage: vqpack stg <command> ...\n"
    "  create OUT FILES... [--password P] [--packed] [--scrambled] [--encrypted]\n"
    "                      [--autocompact] [--version 256|257]\n"
    "  list FILE [--password P]\n"
    "  extract FILE -d DIR [--password P]\n"
    "  verify FILE [--password P]\n"
    "Run 'vqpack stg <command> --help' for details.\n";

// Each help text is printed to out for --help on its command, and to err after each usage error of
// that command.
const char* const kCreateHelp =
    "Usage: vqpack stg create OUT FILES... [options]\n"
    "Creates the storage file OUT holding FILES, each as one entry named after\n"
    "the file (at most 64 characters), with Ids 1, 2, ... in the order given and\n"
    "the entry attribute 0x0200 that the component setup looks for.\n"
    "  --password P     protect the storage with P (only 16 characters count)\n"
    "  --packed         compress entries with zlib\n"
    "  --scrambled      scramble entries\n"
    "  --encrypted      encrypt entries with Blowfish keyed with the password\n"
    "  --autocompact    compact the storage whenever it is opened for writing\n"
    "  --version V      256 (default) or 257\n"
    "Prints the storage file's SHA-256 as a manifest line (SHA256=...), the\n"
    "digest the setup checks before it installs the component.\n"
    "Exit codes: 0 created, 1 a file cannot be read or the storage written\n"
    "(no output is left), 2 bad arguments.\n";

const char* const kListHelp =
    "Usage: vqpack stg list FILE [--password P]\n"
    "Prints the storage's header and one line per entry: Id, size of the\n"
    "content, size stored, attributes and name (deleted entries are marked).\n"
    "Exit codes: 0 listed, 1 the storage is missing or cannot be read, 2 bad\n"
    "arguments, 4 password missing or wrong.\n";

const char* const kExtractHelp =
    "Usage: vqpack stg extract FILE -d DIR [--password P]\n"
    "Writes every entry that is not deleted into DIR (created when missing).\n"
    "Entry names that are not plain file names (folder separators, drive\n"
    "colons, '.' or '..', device names such as NUL or AUX, trailing dots or\n"
    "blanks) or that occur twice are refused before anything is written, and\n"
    "nothing is written through a link that already lies in DIR.\n"
    "Exit codes: 0 extracted, 1 the storage cannot be read, a name is refused\n"
    "or an entry fails, 2 bad arguments, 4 password missing or wrong.\n";

const char* const kVerifyHelp =
    "Usage: vqpack stg verify FILE [--password P]\n"
    "Decodes every entry, deleted ones too, and checks that each yields the\n"
    "content its headers promise. Nothing is written.\n"
    "Exit codes: 0 all entries are sound, 1 the storage cannot be read or an\n"
    "entry is damaged, 2 bad arguments, 4 password missing or wrong.\n";

// Options of every command in one place; Parse sets only those the command allows, so the rest
// keep these defaults.
struct Args {
    std::vector<std::string> positional;
    std::string password;
    bool hasPassword = false;
    bool packed = false, scrambled = false, encrypted = false, autocompact = false, help = false;
    std::string dir;
    // Storage version used when --version is absent.
    int version = 256;
};

// Parses the words after the command name; returns false with a message.
bool Parse(const std::vector<std::string>& a, std::size_t from, bool allowCreate, bool allowDir, Args& r,
           std::string& error) {
    // Options may stand before, between or after the positional words; -h and --help are accepted
    // by every command.
    for (std::size_t i = from; i < a.size(); ++i) {
        const std::string& w = a[i];
        // Takes the next word as the option's value and moves i past it; an option that ends the
        // list is an error.
        auto value = [&](std::string& into) {
            if (i + 1 >= a.size()) {
                error = "option " + w + " needs a value";
                return false;
            }
            into = a[++i];
            return true;
        };
        if (w == "--help" || w == "-h") {
            r.help = true;
        } else if (w == "--password") {
            if (!value(r.password)) return false;
            r.hasPassword = true;
        } else if (allowCreate && w == "--packed") {
            r.packed = true;
        } else if (allowCreate && w == "--scrambled") {
            r.scrambled = true;
        } else if (allowCreate && w == "--encrypted") {
            r.encrypted = true;
        } else if (allowCreate && w == "--autocompact") {
            r.autocompact = true;
        } else if (allowCreate && w == "--version") {
            std::string v;
            if (!value(v)) return false;
            if (v != "256" && v != "257") {
                error = "--version must be 256 or 257, not \"" + v + "\"";
                return false;
            }
            r.version = std::stoi(v);
        } else if (allowDir && (w == "-d" || w == "--dir")) {
            if (!value(r.dir)) return false;
        } else if (w.size() > 1 && w[0] == '-') {
            error = "unknown option " + w;
            return false;
        } else {
            r.positional.push_back(w);
        }
    }
    return true;
}

// Cuts after the last '/' or '\', so "dir\a.txt" and "dir/a.txt" both give "a.txt"; a path ending
// in a separator gives "", which Create refuses.
std::string BaseName(const std::string& path) {
    std::size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Flag names joined by spaces in a fixed order; "none" when no listed bit is set.
std::string AttributeText(std::uint16_t a) {
    std::string s;
    auto add = [&](std::uint16_t bit, const char* name) {
        if (a & bit) s += s.empty() ? name : std::string(" ") + name;
    };
    add(saPassword, "Password");
    add(saEncrypted, "Encrypted");
    add(saPacked, "Packed");
    add(saScrambled, "Scrambled");
    add(saAutoCompact, "AutoCompact");
    return s.empty() ? "none" : s;
}

// Opens for reading; prints why it cannot and returns the exit code.
std::string Esc(const std::string& text) { return EscapeControls(text); }

// "not found" only when nothing is there; a FIFO or a device would block or
// never end when read.
bool CheckInputFile(const std::string& path, const char* prefix, const char* what, std::ostream& err) {
    // status with an error code does not raise; a path whose status cannot be read is therefore
    // reported as not found too.
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(FsPath(path), ec);
    if (!std::filesystem::exists(st)) {
        err << prefix << what << " not found: " << Esc(path) << "\n";
        return false;
    }
    if (!std::filesystem::is_regular_file(st)) {
        err << prefix << what << " is not a regular file: " << Esc(path) << "\n";
        return false;
    }
    return true;
}

// Returns exOk, which callers treat as zero in "if (int rc = OpenStorage(...)) return rc". A
// raised exception or any result other than stgOk and stgBadPassword gives exFailed;
// stgBadPassword gives exPassword, worded by whether a password was given.
int OpenStorage(TtsFileStg& stg, const std::string& path, const std::string& password, std::ostream& err) {
    if (!CheckInputFile(path, "vqpack stg: ", "storage file", err)) return exFailed;
    std::int16_t r;
    try {
        r = stg.OpenReadOnly(path, password);
    } catch (const std::exception& e) {
        err << "vqpack stg: " << Esc(e.what()) << "\n";
        return exFailed;
    }
    if (r == stgBadPassword) {
        err << "vqpack stg: " << (password.empty() ? "a password is needed for " : "wrong password for ") << Esc(path)
            << " (--password P)\n";
        return exPassword;
    }
    if (r != stgOk) {
        err << "vqpack stg: " << Esc(path) << " is not a storage file or is damaged (code " << r << ")\n";
        return exFailed;
    }
    return exOk;
}

// Every check runs before the writer is made, so a bad name or a missing input stops the command
// first. names[i] belongs to positional[i + 1]; positional[0] is the output.
int Create(const Args& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() < 2) {
        err << "vqpack stg create: give the output file and at least one file\n" << kCreateHelp;
        return exUsage;
    }
    const std::string& outPath = a.positional[0];
    TStgWriterOptions o;
    o.Version = static_cast<std::uint16_t>(a.version);
    // Each flag sets one attribute bit; e.g. --packed --encrypted gives saPacked | saEncrypted.
    o.Attributes = static_cast<std::uint16_t>((a.packed ? saPacked : 0) | (a.scrambled ? saScrambled : 0) |
                                              (a.encrypted ? saEncrypted : 0) | (a.autocompact ? saAutoCompact : 0));
    o.Password = a.password;
    // Only a warning: the password is handed to the writer whole.
    if (a.password.size() > 16)
        err << "vqpack stg create: warning: only the first 16 characters of the password count\n";
    if (a.encrypted && a.password.empty())
        err << "vqpack stg create: warning: --encrypted without --password uses the cipher's unkeyed tables\n";
    // Names are looked up without regard to case: two files that differ only
    // in case could not both be found.
    std::vector<std::string> names;
    for (std::size_t i = 1; i < a.positional.size(); ++i) {
        std::string n = BaseName(a.positional[i]);
        // The 64-character limit is counted in bytes of the name as given.
        if (n.empty() || n.size() > 64) {
            err << "vqpack stg create: entry name must have 1 to 64 characters: \"" << n << "\"\n";
            return exFailed;
        }
        for (const std::string& m : names)
            if (SameText(m, n)) {
                err << "vqpack stg create: two files are named \"" << n << "\"\n";
                return exFailed;
            }
        // Inputs are checked one by one in order, so the first problem found is the one reported.
        if (!CheckInputFile(a.positional[i], "vqpack stg create: ", "file", err)) return exFailed;
        names.push_back(n);
    }
    try {
        TStgWriter w(outPath, o);
        for (std::size_t i = 0; i < names.size(); ++i) {
            TFileStream in(a.positional[i + 1], os::fmOpenRead | os::fmShareDenyWrite);
            TStgEntryOptions e;
            e.Name = names[i];
            // Each input is streamed with its size taken up front, in the order given on the
            // command line.
            w.AddEntry(e, in, in.GetSize());
        }
        // An error raised by Finish is reported like one from AddEntry.
        w.Finish();
    } catch (const std::exception& e) {
        err << "vqpack stg create: " << Esc(e.what()) << "\n";
        return exFailed;
    }
    out << "created " << outPath << " with " << names.size() << " entr" << (names.size() == 1 ? "y" : "ies") << "\n";
    // The digest is taken of the finished file on disk, after the writer has gone out of scope.
    try {
        out << "SHA256=" << Sha256OfFile(outPath) << "\n";
    } catch (const std::exception& e) {
        err << "vqpack stg create: " << e.what() << "\n";
        return exFailed;
    }
    return exOk;
}

// Sizes stored come from the entry table; the content size is asked of the storage apart, and a
// negative answer is shown as "damaged".
int List(const Args& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1) {
        err << "vqpack stg list: give one storage file\n" << kListHelp;
        return exUsage;
    }
    TtsFileStg stg;
    if (int rc = OpenStorage(stg, a.positional[0], a.password, err)) return rc;
    const TStgHeader& h = stg.Header();
    out << "version " << h.Version << ", attributes " << AttributeText(h.Attributes) << ", " << stg.EntryCount()
        << " entries, data " << h.DataSize << " bytes\n";
    out << std::setw(8) << "Id" << std::setw(12) << "Size" << std::setw(12) << "Stored"
        << "  Attr  Name\n";
    for (int i = 0; i < stg.EntryCount(); ++i) {
        const TStgEntry& e = stg.Entry(i);
        std::int64_t content = stg.EntryContentSize(e.Id());
        std::string size = content >= 0 ? std::to_string(content) : "damaged";
        // Attributes as four hex digits; the base and fill are put back so the next fields print
        // normally.
        out << std::setw(8) << e.Id() << std::setw(12) << size << std::setw(12) << e.Size() << "  " << std::hex
            << std::setw(4) << std::setfill('0') << e.Attributes() << std::dec << std::setfill(' ') << "  "
            << Esc(e.Name()) << ((e.Attributes() & eaDeleted) ? "  (deleted)" : "") << "\n";
    }
    return exOk;
}

// Two passes: the first checks each live entry's name and refuses the whole run on the first bad
// or case-insensitively repeated one; only then is DIR made and entries written. Failures in the
// second pass are counted, the remaining entries still go on, and any failure ends in exFailed.
int Extract(const Args& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1 || a.dir.empty()) {
        err << "vqpack stg extract: give one storage file and -d DIR\n" << kExtractHelp;
        return exUsage;
    }
    TtsFileStg stg;
    if (int rc = OpenStorage(stg, a.positional[0], a.password, err)) return rc;
    std::vector<int> todo;
    for (int i = 0; i < stg.EntryCount(); ++i) {
        const TStgEntry& e = stg.Entry(i);
        if (e.Attributes() & eaDeleted) continue;
        // CheckNamePart gives "" for an acceptable name and otherwise the reason, printed after
        // "which".
        const std::string why = CheckNamePart(e.Name());
        if (!why.empty()) {
            err << "vqpack stg extract: refused: entry " << e.Id() << " has the name \"" << Esc(e.Name())
                << "\", which " << why << "\n";
            return exFailed;
        }
        for (int j : todo)
            if (SameText(stg.Entry(j).Name(), e.Name())) {
                err << "vqpack stg extract: refused: two entries are named \"" << Esc(e.Name()) << "\"\n";
                return exFailed;
            }
        todo.push_back(i);
    }
    std::error_code ec;
    // The error code is ignored: what counts is whether the folder is there afterwards, so an
    // existing DIR passes.
    std::filesystem::create_directories(FsPath(a.dir), ec);
    if (!os::DirectoryExists(a.dir)) {
        err << "vqpack stg extract: cannot create the folder " << Esc(a.dir) << "\n";
        return exFailed;
    }
    int failed = 0;
    for (int i : todo) {
        const TStgEntry& e = stg.Entry(i);
        std::string target = a.dir;
        // A separator is added only when DIR lacks one, so "out" and "out/" give the same target.
        if (target.back() != '/' && target.back() != '\\') target += os::PathSeparator();
        target += e.Name();
        // Written under a new name beside the target (opened without
        // following any link) and renamed when whole: a failed entry leaves
        // nothing, an older file of that name stays, and a link planted at
        // the entry's name is refused rather than written through.
        // The new name is random and the file new (created exclusively):
        // a file or hard link planted at a name makes it pick another.
        std::string part;
        os::FileHandle handle = os::kInvalidHandle;
        try {
            // On failure to make the temporary file the entry counts as failed and the next one is
            // tried.
            handle = CreateTempBeneath(a.dir, {}, ".vqpack-", ".part", part);
        } catch (const std::exception& x) {
            err << "vqpack stg extract: entry " << e.Id() << " \"" << Esc(e.Name()) << "\": " << Esc(x.what()) << "\n";
            ++failed;
            continue;
        }
        TTempRegistration registration(part);
        std::int16_t r;
        {
            TFileStream file(handle, part);
            r = stg.ExtractEntryTo(e.Id(), file);
        }
        // Checked after the content is written, just before the rename.
        if (r == stgOk && os::KindOf(target) == os::PathKind::Link) {
            os::DeleteFileAt(part);
            err << "vqpack stg extract: entry " << e.Id() << " \"" << Esc(e.Name()) << "\": " << Esc(target)
                << " is a link; refusing to write through it\n";
            ++failed;
            continue;
        }
        std::error_code renameError;
        if (r == stgOk) std::filesystem::rename(FsPath(part), FsPath(target), renameError);
        // A failed extraction or rename deletes the temporary file, so nothing is left under
        // either name.
        if (r != stgOk || renameError) {
            os::DeleteFileAt(part);
            err << "vqpack stg extract: entry " << e.Id() << " \"" << Esc(e.Name()) << "\" cannot be extracted\n";
            ++failed;
        } else {
            // Only names of entries that were written and renamed are printed to out.
            out << Esc(e.Name()) << "\n";
        }
    }
    return failed ? exFailed : exOk;
}

// Every entry, deleted ones too, is decoded into a TNullStream so nothing is kept; all are tried
// before the number of damaged ones decides the exit code.
int Verify(const Args& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1) {
        err << "vqpack stg verify: give one storage file\n" << kVerifyHelp;
        return exUsage;
    }
    TtsFileStg stg;
    if (int rc = OpenStorage(stg, a.positional[0], a.password, err)) return rc;
    int bad = 0;
    for (int i = 0; i < stg.EntryCount(); ++i) {
        const TStgEntry& e = stg.Entry(i);
        TNullStream sink;
        if (stg.ExtractEntryTo(e.Id(), sink) != stgOk) {
            err << "vqpack stg verify: entry " << e.Id() << " \"" << Esc(e.Name()) << "\" is damaged\n";
            ++bad;
        }
    }
    if (bad) {
        err << "vqpack stg verify: " << bad << " of " << stg.EntryCount() << " entries damaged\n";
        return exFailed;
    }
    out << a.positional[0] << ": " << stg.EntryCount() << " entries OK\n";
    return exOk;
}

}  // namespace

// A name is safe exactly when CheckNamePart gives no reason, the same test extract applies.
bool IsSafeEntryName(const std::string& name) { return CheckNamePart(name).empty(); }

// With no words the usage goes to err; a usage error prints the message and that command's help to
// err with exUsage, and --help after a command prints its help to out with exOk.
int RunStgCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return exUsage;
    }
    const std::string& cmd = args[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        out << kUsage;
        return exOk;
    }
    // Each row says which option groups Parse may accept for the command: the create-only options,
    // or -d/--dir.
    struct Command {
        const char* name;
        const char* help;
        bool create, dir;
        int (*run)(const Args&, std::ostream&, std::ostream&);
    } const commands[] = {
        {"create", kCreateHelp, true, false, &Create},
        {"list", kListHelp, false, false, &List},
        {"extract", kExtractHelp, false, true, &Extract},
        {"verify", kVerifyHelp, false, false, &Verify},
    };
    for (const Command& c : commands) {
        if (cmd != c.name) continue;
        Args a;
        std::string error;
        if (!Parse(args, 1, c.create, c.dir, a, error)) {
            err << "vqpack stg " << c.name << ": " << error << "\n" << c.help;
            return exUsage;
        }
        if (a.help) {
            out << c.help;
            return exOk;
        }
        return c.run(a, out, err);
    }
    err << "vqpack stg: unknown command \"" << cmd << "\"\n" << kUsage;
    return exUsage;
}

// The same, writing to the process's standard output and error streams.
int RunStgCommand(const std::vector<std::string>& args) { return RunStgCommand(args, std::cout, std::cerr); }

}  // namespace ux::vqpack
