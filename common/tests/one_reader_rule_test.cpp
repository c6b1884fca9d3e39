// Every file the game, the server, the engine and their tools read is opened
// by one rule (common/whole_file.hpp: opened without blocking, looked at
// before any read, only a regular file, read within a bound for its kind).
// This test reads the checkout's own sources and fails on any other way of
// opening a file to read it, so that a new reader that opens a path its own
// way (and hangs on a named pipe, or grows without end on /dev/zero) does
// not pass CI. What must stay is listed below, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/tests/support/source_dir.hpp"
#include "common/whole_file.hpp"

namespace {

namespace fs = std::filesystem;

struct Finding {
    std::size_t line = 0;
    std::string text;  // the line as written, trimmed
};

// The source with its comments blanked out, and a copy in which the
// contents of string and character literals are blanked too; both keep
// every line and column where it was.
struct Lexed {
    std::string with_literals;
    std::string code;
};

Lexed lex(std::string_view source) {
    Lexed out{std::string(source), std::string(source)};
    enum class In { code, line_comment, block_comment, string, character, raw };
    In in = In::code;
    std::string raw_end;  // ")delim\"" of a raw string
    const auto blank_both = [&](std::size_t i) {
        if (source[i] != '\n') out.with_literals[i] = out.code[i] = ' ';
    };
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        switch (in) {
            case In::code:
                if (c == '/' && next == '/') {
                    in = In::line_comment;
                    blank_both(i);
                } else if (c == '/' && next == '*') {
                    in = In::block_comment;
                    blank_both(i);
                    blank_both(++i);
                } else if (c == 'R' && next == '"' &&
                           (i == 0 || !std::isalnum(static_cast<unsigned char>(source[i - 1])))) {
                    const std::size_t open = source.find('(', i + 2);
                    if (open == std::string_view::npos) break;
                    raw_end = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
                    in = In::raw;
                    i = open;
                } else if (c == '"') {
                    in = In::string;
                } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])) &&
                                          std::isxdigit(static_cast<unsigned char>(next)))) {
                    // Not a digit separator (1'000).
                    in = In::character;
                }
                break;
            case In::line_comment:
                if (c == '\n')
                    in = In::code;
                else
                    blank_both(i);
                break;
            case In::block_comment:
                if (c == '*' && next == '/') {
                    blank_both(i);
                    blank_both(++i);
                    in = In::code;
                } else {
                    blank_both(i);
                }
                break;
            case In::string:
            case In::character:
                if (c == '\\') {
                    out.code[i] = ' ';
                    if (next != '\n' && next != '\0') out.code[i + 1] = ' ';
                    ++i;
                } else if ((in == In::string && c == '"') || (in == In::character && c == '\'') ||
                           c == '\n') {
                    in = In::code;
                } else {
                    out.code[i] = ' ';
                }
                break;
            case In::raw:
                if (source.substr(i, raw_end.size()) == raw_end) {
                    i += raw_end.size() - 1;
                    in = In::code;
                } else if (c != '\n') {
                    out.code[i] = ' ';
                }
                break;
        }
    }
    return out;
}

std::size_t line_of(std::string_view text, std::size_t at) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

std::string line_text(std::string_view text, std::size_t at) {
    const std::size_t begin = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line(text.substr(begin, end - begin));
    line.erase(0, line.find_first_not_of(" \t"));
    return line;
}

// The text of a call's arguments, from just past its opening parenthesis
// to the one that closes it.
std::string_view arguments(std::string_view code, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == '(') ++depth;
        if (code[i] == ')' && --depth == 0) return code.substr(open + 1, i - open - 1);
    }
    return code.substr(open + 1);
}

bool holds(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// Every place in `source` that opens a file to read it without the rule.
std::vector<Finding> readers_in(std::string_view source) {
    std::vector<Finding> found;
    // Most units name none of these: the patterns below are run only on
    // those that do.
    static constexpr std::string_view hints[] = {"fstream", "filebuf", "open",   "stbi_",
                                                 "TIFF",    "SDL_",    "FT_New", "IMG_"};
    if (std::none_of(std::begin(hints), std::end(hints),
                     [&](std::string_view h) { return holds(source, h); }))
        return found;
    const Lexed lexed = lex(source);
    const std::string& code = lexed.code;
    std::set<std::size_t> lines;
    const auto note = [&](std::size_t at) {
        const std::size_t line = line_of(code, at);
        if (lines.insert(line).second) found.push_back({line, line_text(lexed.with_literals, at)});
    };

    // Streams that read (an include of <fstream> is no reader by itself).
    static const std::regex stream(R"(\b(basic_)?(ifstream|fstream|filebuf)\b)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), stream); it != std::sregex_iterator();
         ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position());
        if (line_text(code, at).starts_with("#include")) continue;
        note(at);
    }

    // C's streams, unless the mode only writes ("wb", "a").
    static const std::regex c_stream(R"(\b(fopen|fopen64|freopen)\s*\()");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), c_stream); it != std::sregex_iterator();
         ++it) {
        const std::size_t open = static_cast<std::size_t>(it->position() + it->length() - 1);
        const std::string_view args = arguments(code, open);
        const std::string_view written = std::string_view(lexed.with_literals).substr(open + 1, args.size());
        const std::size_t quote_end = written.rfind('"');
        const std::size_t quote_begin = quote_end == std::string_view::npos || quote_end == 0
                                            ? std::string_view::npos
                                            : written.rfind('"', quote_end - 1);
        const std::string_view mode = quote_begin == std::string_view::npos
                                          ? std::string_view("r")  // a mode it cannot see may read
                                          : written.substr(quote_begin + 1, quote_end - quote_begin - 1);
        if (holds(mode, "r") || holds(mode, "+")) note(static_cast<std::size_t>(it->position()));
    }

    // The system's open, unless it only writes or opens a folder (to sync
    // it) or a path (O_PATH reads nothing). O_RDONLY is 0: no flag that
    // writes means it reads. A member function of that name (`x.open()`,
    // `Room::open(`) is not the system's; one called bare counts when it is
    // handed O_ flags.
    static const std::regex system_open(R"((::)?\b(open|open64|openat|openat64)\s*\()");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), system_open); it != std::sregex_iterator();
         ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position());
        const bool global = (*it)[1].matched;
        const char before = at > 0 ? code[at - 1] : ' ';
        if (global && (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '>'))
            continue;  // `Type::open(`
        if (!global && (before == '.' || before == '>' || before == ':' ||
                        std::isalnum(static_cast<unsigned char>(before)) || before == '_'))
            continue;
        const std::string_view args =
            arguments(code, static_cast<std::size_t>(it->position() + it->length() - 1));
        if (!global && !holds(args, "O_")) continue;
        if (holds(args, "O_WRONLY") || holds(args, "O_DIRECTORY") || holds(args, "O_PATH")) continue;
        note(at);
    }

    // Libraries handed a path to open and read themselves.
    static const std::regex library(
        R"(\b(sf_open|stbi_load|stbi_load_16|stbi_loadf|stbi_info|TIFFOpen|ov_fopen|zip_open|SDL_RWFromFile|SDL_LoadFile|FT_New_Face|IMG_Load)\s*\()");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), library); it != std::sregex_iterator();
         ++it)
        note(static_cast<std::size_t>(it->position()));

    std::sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return found;
}

// What may open a file its own way, and why. An entry names the file and a
// piece of the line; an entry that no longer matches anything fails too, so
// the list cannot outlive what it excuses.
struct Allowed {
    std::string_view file;
    std::string_view line;
    std::string_view why;
};

const Allowed ALLOWED[] = {
    // The rule itself.
    {"common/whole_file.cpp", "::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)",
     "the one reader: opens without blocking and looks before any read"},
    // Not a read: the unpack sets the mode of a file it has just written
    // itself, through a descriptor opened without following a link, and
    // reads nothing from it.
    {"client/account/updater/unpack.cpp", "::open(m.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)",
     "fchmod of a file the unpack wrote"},
    // Build-time generators and their --check tests: each reads only the
    // checkout's own committed file that it writes (or, for the signs, the
    // checkout's own font) when the build runs it, never a file a player or
    // an operator names.
    {"tools/signs/build_signs.cpp", "std::fopen(font_file.c_str(), \"rb\")", "the checkout's shipped font"},
    {"tools/ui/png_files.hpp", "std::ifstream in(path, std::ios::binary);", "--check of committed pictures"},
    {"tools/car/make_car_parts.cpp", "std::ifstream in(path, std::ios::binary);", "--check of car_parts.glb"},
    {"tools/maps/make_fixtures.cpp", "std::ifstream in(path, std::ios::binary);",
     "--check of the fixture maps"},
    {"tools/maps/scenario_maps.cpp", "std::ifstream in(path, std::ios::binary);",
     "--check of the scenario maps"},
};

bool skipped_folder(const fs::path& name) {
    const std::string text = name.string();
    // Test and benchmark programs read the files they themselves wrote, and
    // their fixtures; the build folders and node's packages are not ours.
    return text.starts_with(".") || text.starts_with("build") || text == "tests" || text == "bench" ||
           text == "node_modules";
}

bool source_file(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc" || ext == ".c" || ext == ".inl";
}

TEST(OneReaderRule, FindsEveryOtherWayOfOpeningAFileToReadIt) {
    struct Case {
        const char* source;
        bool reads;
    };
    const Case cases[] = {
        {"std::ifstream in(path, std::ios::binary);", true},
        {"std::fstream both(path);", true},
        {"using std::ifstream;\nifstream in(path);", true},
        {"std::basic_filebuf<char> buffer;", true},
        {"FILE* f = std::fopen(name, \"rb\");", true},
        {"FILE* f = fopen(name,\n  \"r+\");", true},
        {"FILE* f = std::fopen(name, mode);", true},
        {"const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);", true},
        {"const int fd = ::open(path.c_str(),\n    O_CLOEXEC);", true},
        {"const int fd = ::open(path.c_str(), flags);", true},
        {"int fd = open(path, O_RDWR);", true},
        {"int fd = ::openat(dir, name, O_RDONLY);", true},
        {"SNDFILE* s = sf_open(path, SFM_READ, &info);", true},
        {"auto* pixels = stbi_load(path, &w, &h, &n, 4);", true},
        {"zip_t* z = zip_open(path, ZIP_RDONLY, &error);", true},
        // Writers, folders, members and words in comments and texts.
        {"std::ofstream out(path);", false},
        {"#include <fstream>", false},
        {"FILE* f = std::fopen(name, \"wb\");", false},
        {"int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);", false},
        {"int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);", false},
        {"int at = ::open(path.c_str(), O_PATH | O_CLOEXEC);", false},
        {"cups.emplace(0, CupRoom::open(0));", false},
        {"rows.open(\"Keyboard\", Screen::Keyboard);", false},
        {"bool open() const { return fd_ >= 0; }", false},
        {"// std::ifstream in(path);", false},
        {"/* ::open(path, O_RDONLY) */", false},
        {"log(\"std::ifstream in(path); fopen(x, \\\"r\\\")\");", false},
        {"auto text = R\"(std::ifstream in(path);)\";", false},
        {"sf_open_virtual(&io, SFM_READ, &info, &source);", false},
        {"auto opened = common::open_regular_file(path);", false},
    };
    for (const Case& c : cases) EXPECT_EQ(!readers_in(c.source).empty(), c.reads) << c.source;
    // The line is named as it stands.
    const auto found = readers_in("int a;\n// x\nstd::ifstream in(p);\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 3u);
    EXPECT_EQ(found[0].text, "std::ifstream in(p);");
}

TEST(OneReaderRule, NoUnitOutsideTheRuleOpensAFileToReadIt) {
    const fs::path root = VELARKIN_SOURCE_DIR;
    std::vector<bool> used(std::size(ALLOWED), false);
    std::vector<std::string> offenders;
    std::size_t files = 0;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        if (!top.is_directory() || skipped_folder(top.path().filename())) continue;
        fs::recursive_directory_iterator it(top.path()), end;
        for (; it != end; ++it) {
            if (it->is_directory()) {
                if (skipped_folder(it->path().filename())) it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || !source_file(it->path())) continue;
            const std::string relative = fs::relative(it->path(), root).generic_string();
            const auto text = common::read_whole_text(it->path(), std::uint64_t{16} << 20);
            ASSERT_TRUE(text) << relative << ": " << text.error().message;
            ++files;
            for (const Finding& f : readers_in(*text)) {
                bool allowed = false;
                for (std::size_t i = 0; i < std::size(ALLOWED); ++i) {
                    if (ALLOWED[i].file == relative && holds(f.text, ALLOWED[i].line)) {
                        used[i] = true;
                        allowed = true;
                    }
                }
                if (!allowed) offenders.push_back(relative + ":" + std::to_string(f.line) + ": " + f.text);
            }
        }
    }
    // The walk found the sources, the rule's own file among them.
    EXPECT_GT(files, 1000u);
    std::string said;
    for (const std::string& o : offenders) said += "\n  " + o;
    EXPECT_TRUE(offenders.empty())
        << "these open a file to read it outside the one rule; read it with common::read_whole_file, "
           "read_named_file or common::open_regular_file (common/whole_file.hpp), within a bound for its "
           "kind:"
        << said;
    for (std::size_t i = 0; i < std::size(ALLOWED); ++i)
        EXPECT_TRUE(used[i]) << "the allowed reader in " << ALLOWED[i].file << " (" << ALLOWED[i].why
                             << ") is no longer there: take it off the list";
}

}  // namespace
