"""A second writer of the package stream, written from docs/package-format.md
alone (plain Python, standard library only), so that the tests can show
whether a package made by another vendor's tool, following the documents,
installs as the documents promise.

By default it writes the classic format, as an older builder or another
vendor's tool does: no additions bit, 22 message lines (plus whatever lines
of its own the writer adds after them), and zlib records whose coding byte
is 7, a nonzero value the classic format reads as zlib. With
additions=True it writes what vqpack writes: the additions bit set, LZMA
blocks allowed, zlib records marked 1.

    pkg = Package(folders=["C:\\App", "C:\\App\\Data"], messages={1: "Demo"})
    pkg.add("readme.txt", b"hello", "zlib", folder=0)          # coding byte 7
    stream = pkg.build()                                      # bytes for VQ_STORAGE

    pkg = Package(additions=True)
    pkg.add("a.dll", data_a, "lzma", folder=0)
    pkg.add("b.dll", data_b, "lzma", folder=1)      # same block as a.dll
    pkg.add("c.dll", data_c, "lzma", new_block=True)  # starts another block

    pkg = Package(dialogs=dll_bytes)                # a DIALOGS library: bit 0x0080
    pkg.resources()                                 # {"DIALOGS": its zlib stream}, for putres

Every choice the documents leave to a writer is a parameter here, so that a
case can take the other one: the LZMA properties, dictionary and end marker
of each block, the line ends of the message text, the optional group of the
setup fields, the coding byte of a zlib record. Every setup field is a
keyword of Package (SETUP_FIELDS); an INF file or a run folder is named by
its index, or the INF file by the File that add() returned.
"""
import datetime
import lzma
import struct
import zlib

# ---------------------------------------------------------------- Blowfish

_PI_WORDS = 18 + 4 * 256  # P-array, then the four S-boxes


def _pi_fraction_words(count):
    """The first `count` 32-bit words of the fractional part of pi, from
    Machin's formula in fixed point (the published Blowfish tables are these
    hex digits in order)."""
    bits = count * 32 + 64
    one = 1 << bits

    def arctan_inv(x):
        total, term, n, sign = 0, one // x, 1, 1
        x2 = x * x
        while term:
            total += sign * (term // n)
            term //= x2
            n += 2
            sign = -sign
        return total

    pi = 16 * arctan_inv(5) - 4 * arctan_inv(239)
    frac = (pi - 3 * one) >> 64  # drop the guard bits
    return [(frac >> (32 * (count - 1 - i))) & 0xFFFFFFFF for i in range(count)]


_TABLES = None


def _tables():
    global _TABLES
    if _TABLES is None:
        words = _pi_fraction_words(_PI_WORDS)
        _TABLES = (words[:18], [words[18 + 256 * i:18 + 256 * (i + 1)] for i in range(4)])
        # The published test vector: a wrong table or round would otherwise
        # show only as a password the stub refuses.
        vector = Blowfish(b"abcdefghijklmnopqrstuvwxyz").encrypt_block(0x424C4F57, 0x46495348)  # "BLOWFISH"
        assert vector == (0x324ED0FE, 0xF413A203), [hex(v) for v in vector]
    return _TABLES


class Blowfish:
    """Blowfish with 16 rounds and big-endian halves, keyed with the bytes
    given (cycled into the P-array; only the first 72 count; an empty key
    leaves the initial tables)."""

    def __init__(self, key):
        p, s = _tables()
        self.p = list(p)
        self.s = [list(box) for box in s]
        if not key:
            return
        j = 0
        for i in range(18):
            word = 0
            for _ in range(4):
                word = (word << 8) | key[j % len(key)]
                j += 1
            self.p[i] ^= word
        left = right = 0
        for i in range(0, 18, 2):
            left, right = self.encrypt_block(left, right)
            self.p[i], self.p[i + 1] = left, right
        for box in self.s:
            for i in range(0, 256, 2):
                left, right = self.encrypt_block(left, right)
                box[i], box[i + 1] = left, right

    def _f(self, x):
        s0, s1, s2, s3 = self.s
        return ((((s0[x >> 24] + s1[(x >> 16) & 0xFF]) & 0xFFFFFFFF) ^ s2[(x >> 8) & 0xFF]) + s3[x & 0xFF]) & 0xFFFFFFFF

    def encrypt_block(self, left, right):
        p = self.p
        for i in range(16):
            left ^= p[i]
            right ^= self._f(left)
            left, right = right, left
        left, right = right, left
        right ^= p[16]
        left ^= p[17]
        return left, right

    def decrypt_block(self, left, right):
        p = self.p
        for i in range(17, 1, -1):
            left ^= p[i]
            right ^= self._f(left)
            left, right = right, left
        left, right = right, left
        right ^= p[1]
        left ^= p[0]
        return left, right

    def encrypt_cbc(self, data):
        """CBC from a zero chain; `data` must be whole 8-byte blocks."""
        assert len(data) % 8 == 0
        out = bytearray()
        cl = cr = 0
        for i in range(0, len(data), 8):
            left, right = struct.unpack_from(">II", data, i)
            cl, cr = self.encrypt_block(left ^ cl, right ^ cr)
            out += struct.pack(">II", cl, cr)
        return bytes(out)

    def decrypt_cbc(self, data):
        assert len(data) % 8 == 0
        out = bytearray()
        cl = cr = 0
        for i in range(0, len(data), 8):
            left, right = struct.unpack_from(">II", data, i)
            pl, pr = self.decrypt_block(left, right)
            out += struct.pack(">II", pl ^ cl, pr ^ cr)
            cl, cr = left, right
        return bytes(out)


def pad8(data):
    return data + b"\0" * (-len(data) % 8)


def encrypt(password, plain):
    """(stored bytes, PlainSize) of `plain` under `password`."""
    return Blowfish(password).encrypt_cbc(pad8(plain)), len(plain)


def password_block(password):
    """The password's bytes, a NUL, zeros to whole 8-byte blocks, encrypted
    with the password itself."""
    assert len(password) <= 127
    return Blowfish(password).encrypt_cbc(pad8(password + b"\0"))


# ---------------------------------------------------------------- LZMA without an end marker

def lzma_literals(data, lc, lp, pb):
    """Raw LZMA data that codes every byte as a literal and ends without an
    end marker (the decoder stops at the length the block header gives).
    liblzma always writes the marker in this format; this covers the other
    form a writer may choose."""
    out = bytearray()
    low, rng, cache, cache_size = 0, 0xFFFFFFFF, 0, 1

    def shift_low():
        nonlocal low, cache, cache_size
        if low < 0xFF000000 or low >= 1 << 32:
            carry = low >> 32
            temp = cache
            while True:
                out.append((temp + carry) & 0xFF)
                temp = 0xFF
                cache_size -= 1
                if cache_size == 0:
                    break
            cache = (low >> 24) & 0xFF
        cache_size += 1
        low = (low & 0x00FFFFFF) << 8

    def bit(probs, i, b):
        nonlocal low, rng
        bound = (rng >> 11) * probs[i]
        if b == 0:
            rng = bound
            probs[i] += (2048 - probs[i]) >> 5
        else:
            low += bound
            rng -= bound
            probs[i] -= probs[i] >> 5
        while rng < 1 << 24:
            rng = (rng << 8) & 0xFFFFFFFF
            shift_low()

    is_match = [1024] * (12 << pb)  # only state 0 is ever used: every symbol is a literal
    literal = [1024] * (0x300 << (lc + lp))
    prev = 0
    for pos, byte in enumerate(data):
        bit(is_match, pos & ((1 << pb) - 1), 0)
        base = 0x300 * (((pos & ((1 << lp) - 1)) << lc) + (prev >> (8 - lc)))
        context = 1
        for i in range(7, -1, -1):
            b = (byte >> i) & 1
            bit(literal, base + context, b)
            context = (context << 1) | b
        prev = byte
    for _ in range(5):
        shift_low()
    return bytes(out)


# ---------------------------------------------------------------- pieces

def short_string(text):
    if isinstance(text, str):
        text = text.encode("cp1252")
    assert len(text) < 65536
    return struct.pack("<H", len(text)) + text


KIND_STORED, KIND_ZLIB, KIND_LZMA_FIRST, KIND_LZMA_NEXT = 0, 1, 2, 3
CLASSIC_ZLIB_KIND = 7  # a classic writer's zlib byte: the classic format reads any nonzero one as zlib
TARGET = -1  # FolderIndex of a file for the target folder
FILE_FLAGS_LINE = 29  # the table of file flags, read only with the additions bit


def file_flags(entries):
    """The text of message line 29: {record: letters} or {record: (letters,
    "a.b.c.d" or "", FILETIME or 0)}; letters n onlyifnew, k keep, u ifnewer."""
    out = []
    for record, entry in sorted(entries.items()):
        letters, version, time = (entry, "", 0) if isinstance(entry, str) else entry
        out.append(f"{record}:{letters}:{version}:{time:016X}" if time else f"{record}:{letters}:{version}:")
    return " ".join(out)

# Option bits of the header.
PASSWORD, RUN_COMMAND, FIXED_TARGET, NUMBERED_SUBFOLDER, ASK_TARGET = 0x0001, 0x0002, 0x0004, 0x0008, 0x0010
DELETE_TEMP, WAIT_COMMAND, DIALOGS_LIBRARY, CLIENT_LIBRARY = 0x0020, 0x0040, 0x0080, 0x0100
REGISTER_UNINSTALL, NO_FINAL_MESSAGE, SILENT = 0x0200, 0x0400, 0x0800
# Bits the classic format leaves unused, which vqpack's packages give a
# meaning behind the additions bit; another writer may have set them.
FOLDER_PAGE, REMOVE_SILENTLY, ADDITIONS = 0x1000, 0x2000, 0x4000

# The 22 lines every package has, as a builder with only a product name
# writes them (docs/vqpack.md, [Messages]).
BASE_MESSAGES = [
    "<ProductName> Setup", "<ProductName>", "<SetupName>", "",
    "Installing <ProductName>, please wait...", "Select Folder",
    "Choose the folder where <ProductName> will be installed:", "",
    "No folder was chosen.\\nDo you want to quit the setup?", "Password",
    "Enter the password to install <ProductName>:", "The password is not correct. Please try again.",
    "&Yes", "&No", "Cancel", "OK", "", "", "", "", "", "Setup%d",
]


def days_since_1899(year, month, day, hour=0, minute=0, second=0):
    """A FileTime value: days since 30 December 1899, with the time of day as
    the fraction."""
    delta = datetime.datetime(year, month, day, hour, minute, second) - datetime.datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400.0


class File:
    def __init__(self, name, data, coding, folder, new_block, kind):
        assert coding in ("stored", "zlib", "lzma")
        self.name, self.data, self.coding, self.folder, self.new_block = name, data, coding, folder, new_block
        self.kind = kind  # the coding byte of a zlib record (None: the package's)
        self.check = None  # the Adler-32 written after the content in a block (None: the right one)


# The setup fields a writer chooses (docs/package-format.md, "Setup fields"),
# with the values of a plain package: no temporary folder, no INF file, no
# command, no uninstall data, no components, nothing to run. Fields 3, 15-19
# have parameters of their own (fixed_target, stamp_file_times, file_time,
# copy_setup).
SETUP_FIELDS = dict(
    temp_folder=-1, inf_file=-1, command="", command_parameters="", remove_products=(),
    uninstall_folder_mask=0, uninstall_folder="", uninstall_icon="", after_uninstall="",
    after_uninstall_parameters="", component_names=(), manifest_lines=(), check_access=False,
    ask_all_users=False, run_folder=-1, delete_after_run=False)


class Package:
    """One package stream, in the classic format unless additions=True."""

    def __init__(self, folders=(), messages=None, product="Second Writer", flags=0, password=None,
                 fixed_target="", file_time=0.0, stamp_file_times=False, optional_group=True,
                 line_end="\r\n", lzma_options=None, copy_setup=None, additions=False, zlib_kind=None,
                 dialogs=None, **setup):
        unknown = set(setup) - set(SETUP_FIELDS)
        assert not unknown, f"no such setup field: {sorted(unknown)}"
        self.setup = dict(SETUP_FIELDS, **setup)
        assert not flags & ADDITIONS, "the additions bit comes with additions=True"
        self.additions = additions
        # vqpack marks zlib 1; a classic writer may use any nonzero byte.
        self.zlib_kind = zlib_kind if zlib_kind is not None else (KIND_ZLIB if additions else CLASSIC_ZLIB_KIND)
        self._check_zlib_kind(self.zlib_kind)
        self.dialogs = dialogs  # bytes of a DIALOGS library (a DLL of dialog templates), or None
        self.files = []
        self.folders = list(folders)
        self.flags = flags
        self.password = password.encode("cp1252") if isinstance(password, str) else password
        self.fixed_target = fixed_target
        self.file_time = file_time
        self.stamp_file_times = stamp_file_times
        self.optional_group = optional_group
        self.copy_setup = copy_setup  # None, or (path, registry key under HKEY_CURRENT_USER)
        self.line_end = line_end
        # One dict per block, in block order (the last one serves the rest):
        # lc, lp, pb, dict_size, end_marker (False: literals only, no marker).
        self.lzma_options = lzma_options or [{}]
        lines = [t.replace("<ProductName>", product).replace("<SetupName>", product + " Setup") for t in BASE_MESSAGES]
        for number, text in (messages or {}).items():
            while len(lines) <= number:
                lines.append("")
            lines[number] = text
        self.messages = lines
        self.blocks = []  # after build(): (offset in the stream, stored length, index of the first record)

    def _check_zlib_kind(self, kind):
        assert 0 < kind < 256, kind
        # With the additions, 2 and 3 are LZMA: no zlib record may say so.
        assert not (self.additions and kind in (KIND_LZMA_FIRST, KIND_LZMA_NEXT)), kind

    def add(self, name, data, coding="stored", folder=TARGET, new_block=False, kind=None):
        """Adds a file; `kind` is this zlib record's coding byte when it
        should differ from the package's."""
        # LZMA blocks are an addition: a classic package cannot hold one.
        assert coding != "lzma" or self.additions, "an LZMA record needs additions=True"
        assert kind is None or coding == "zlib", "only a zlib record has a coding byte to choose"
        if kind is not None:
            self._check_zlib_kind(kind)
        self.files.append(File(name, data, coding, folder, new_block, kind))
        return self.files[-1]

    def resources(self):
        """{name: bytes} of the resources the setup carries beside
        VQ_STORAGE: the DIALOGS library as one zlib stream, which every
        stub reads."""
        return {"DIALOGS": zlib.compress(self.dialogs)} if self.dialogs is not None else {}

    # -- coding --

    def _runs(self):
        """The files grouped as they are stored: a list of runs, each a list
        of files; a run of LZMA files is one block."""
        runs = []
        for f in self.files:
            if f.coding == "lzma" and runs and runs[-1][0].coding == "lzma" and not f.new_block:
                runs[-1].append(f)
            else:
                runs.append([f])
        return runs

    def _seal(self, plain):
        """Encryption when the package has a password: (stored, PlainSize)."""
        if not self.password:
            return plain, 0
        return encrypt(self.password, plain)

    def _lzma_block(self, files, options):
        decoded = b"".join(f.data + struct.pack("<I", zlib.adler32(f.data) if f.check is None else f.check)
                           for f in files)
        lc, lp, pb = options.get("lc", 3), options.get("lp", 0), options.get("pb", 2)
        dict_size = options.get("dict_size", 1 << 20)
        if options.get("end_marker", True):
            raw = lzma.compress(decoded, format=lzma.FORMAT_RAW,
                                filters=[{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp,
                                          "pb": pb}])
        else:
            raw = lzma_literals(decoded, lc, lp, pb)
        header = struct.pack("<BIQ", (pb * 5 + lp) * 9 + lc, dict_size, len(decoded))
        return header + raw

    def build(self):
        records, data = [], []
        self.blocks = []
        block_number = 0
        offset_in_data = 0
        for run in self._runs():
            first = run[0]
            if first.coding == "lzma":
                options = self.lzma_options[min(block_number, len(self.lzma_options) - 1)]
                block_number += 1
                stored, plain_size = self._seal(self._lzma_block(run, options))
                self.blocks.append((offset_in_data, len(stored), len(records)))
                records.append((first, KIND_LZMA_FIRST, plain_size, len(stored)))
                for f in run[1:]:
                    records.append((f, KIND_LZMA_NEXT, 0, 0))
            else:
                body = zlib.compress(first.data) if first.coding == "zlib" else first.data
                stored, plain_size = self._seal(body)
                kind = KIND_STORED
                if first.coding == "zlib":
                    kind = first.kind if first.kind is not None else self.zlib_kind
                records.append((first, kind, plain_size, len(stored)))
            data.append(stored)
            offset_in_data += len(stored)

        out = bytearray()
        flags = self.flags | (PASSWORD if self.password else 0) | (FIXED_TARGET if self.fixed_target else 0)
        flags |= (ADDITIONS if self.additions else 0) | (DIALOGS_LIBRARY if self.dialogs is not None else 0)
        out += struct.pack("<H", flags)
        block = password_block(self.password) if self.password else b""
        out += struct.pack("<h", len(block)) + block
        out += struct.pack("<h", len(records))
        for f, kind, plain_size, stored_size in records:
            out += short_string(f.name)
            out += struct.pack("<BIIII", kind, len(f.data), plain_size, stored_size, f.folder & 0xFFFFFFFF)
        out += self._setup_fields()
        out += short_string(self.line_end.join(self.messages))
        header_length = len(out)
        for piece in data:
            out += piece
        self.blocks = [(header_length + off, length, first) for off, length, first in self.blocks]
        return bytes(out)

    def _setup_fields(self):
        f = self.setup
        inf = f["inf_file"]
        if isinstance(inf, File):
            inf = self.files.index(inf)  # records keep the order of add()
        out = bytearray()
        out += struct.pack("<hh", f["temp_folder"], inf)
        out += short_string(self.fixed_target)
        out += short_string(f["command"]) + short_string(f["command_parameters"])
        out += struct.pack("<I", len(self.folders)) + b"".join(short_string(x) for x in self.folders)
        out += struct.pack("<I", len(f["remove_products"])) + b"".join(short_string(x) for x in f["remove_products"])
        out += struct.pack("<I", f["uninstall_folder_mask"])
        for key in ("uninstall_folder", "uninstall_icon", "after_uninstall", "after_uninstall_parameters"):
            out += short_string(f[key])
        for key in ("component_names", "manifest_lines"):
            out += struct.pack("<H", len(f[key])) + b"".join(short_string(x) for x in f[key])
        if self.optional_group:
            out += struct.pack("<B", 1 if self.stamp_file_times else 0)
            out += struct.pack("<d", self.file_time)
            if self.copy_setup:
                out += struct.pack("<B", 1) + short_string(self.copy_setup[0]) + short_string(self.copy_setup[1])
            else:
                out += struct.pack("<B", 0)  # no copy of the setup, so no path and no key
            out += struct.pack("<BB", 1 if f["check_access"] else 0, 1 if f["ask_all_users"] else 0)
            out += struct.pack("<iB", f["run_folder"], 1 if f["delete_after_run"] else 0)
        else:
            assert (f["check_access"], f["ask_all_users"], f["run_folder"], f["delete_after_run"]) == \
                (False, False, -1, False), "the older layout has no group to hold them"
        return bytes(out)
