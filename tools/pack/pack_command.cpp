// sontra52 pack list|show|extract|add|check: inspect, edit and validate
// resource packs.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "common/args.h"
#include "common/json.h"
#include "pack/commands/block_checks.h"
#include "pack/commands/block_show.h"
#include "pack/commands/session_checks.h"
#include "pack/file_io.h"
#include "pack/pack.h"

namespace sontra52::tools {
namespace {

constexpr const char* kUsage =
    "usage: sontra52 pack list PACK [--json]\n"
    "       sontra52 pack show PACK ID [--table] [--json]\n"
    "       sontra52 pack extract PACK ID [--table] -o FILE\n"
    "       sontra52 pack add PACK --id ID --kind KIND [--table] [--name NAME] [--force] FILE\n"
    "       sontra52 pack check PACK [--json]\n"
    "\n"
    "PACK is a pack file, or @default for the pack built into this command.\n"
    "Ids are in the requested space (the ids the library asks for through next)\n"
    "unless --table selects the ResourceTable space (1 gamma, 256 curve table,\n"
    "257 channel table, 512 calibration header). --json writes list, show and\n"
    "check as JSON on standard output.\n";

// Rows of verb and help text. RunPack looks the verb up here when a help argument follows it, so a
// new subcommand needs a row as well as its branch in the dispatch.
constexpr const char* kSubcommandHelp[][2] = {
    {"list", "sontra52 pack list PACK [--json]\n  Lists every block: space, id, kind, size and name.\n"},
    {"show",
     "sontra52 pack show PACK ID [--table] [--json]\n  Decodes one block: index records and name lists, colour-table "
     "header,\n"
     "  axes and sample nodes, id list, grid, matrix size and value range,\n  calibration blocks, curve set "
     "summary.\n"},
    {"extract", "sontra52 pack extract PACK ID [--table] -o FILE\n  Writes one block's bytes to FILE.\n"},
    {"add",
     "sontra52 pack add PACK --id ID --kind KIND [--table] [--name NAME] [--force] FILE\n"
     "  Adds FILE as a block, replacing one with the same space and id, and\n"
     "  rewrites PACK atomically (a missing PACK is created). The block must\n"
     "  pass the check of its kind unless --force is given. KIND is one of:\n"
     "  profile-index color-table halftone-ids halftone-grid dither-matrix\n"
     "  calibration-rows current-levels calibration-index curve-set gamma\n"
     "  curve-table channel-table calibration-header unknown.\n"},
    {"check",
     "sontra52 pack check PACK [--json]\n  Checks every block by the library's rules and every referenced id, then\n"
     "  drives colour matching and halftoning through the library for every\n"
     "  profile record (once with calibration) and halftones a few rows.\n"
     "  Exit status 0 when everything passes, 1 otherwise.\n"},
};

// What ParseArguments collected, still as text. Ids and kinds are parsed later by the subcommand
// that uses them, and an empty string means the option was not given or was given empty.
struct Arguments {
    std::vector<std::string> positional;
    bool table = false;
    bool force = false;
    bool json = false;
    std::string output;
    std::string id;
    std::string kind;
    std::string name;
};

bool ParseArguments(int argc, char** argv, Arguments* args, std::string* error) {
    // Starts at index 0, which is the verb itself, so positional[0] is the verb, positional[1] the
    // pack and positional[2] the block id or the input file.
    ArgCursor cursor{argc, argv, 0};
    for (; cursor.index < argc; ++cursor.index) {
        const char* arg = argv[cursor.index];
        if (TakeFlag(&cursor, "--table")) {
            args->table = true;
        } else if (TakeFlag(&cursor, "--force")) {
            args->force = true;
        } else if (TakeFlag(&cursor, "--json")) {
            args->json = true;
        } else if (TakeOption(&cursor, "-o", &args->output, error) || TakeOption(&cursor, "--id", &args->id, error) ||
                   TakeOption(&cursor, "--kind", &args->kind, error) ||
                   TakeOption(&cursor, "--name", &args->name, error)) {
            // An option can be recognised and still fail. The chain stops at the first match, so
            // the error text is what tells the two outcomes apart.
            if (!error->empty()) return false;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            *error = std::string("unknown option ") + arg;
            return false;
        } else {
            // A lone "-" lands here too, since only a dash followed by something counts as an
            // option.
            args->positional.emplace_back(arg);
        }
    }
    return true;
}

// Fills *pack from the built-in pack or from a file. The built-in one is copied, so the caller
// owns its pack either way. A real file called @default can still be reached as ./@default.
bool LoadNamedPack(const std::string& path, Pack* pack, std::string* error) {
    if (path == kBuiltInPackName) {
        *pack = DefaultPack();
        return true;
    }
    return LoadPackFile(path, pack, error);
}

bool ParseBlockId(const std::string& text, int32_t* id) { return ParseInt(text, INT32_MIN, INT32_MAX, id); }

// Prints the message and the usage text to stderr and returns the exit status, so callers can
// write "return Usage(...)" in one statement.
int Usage(const std::string& message) {
    ReportError(message);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// space, id, kind, bytes and name of a block, for --json.
JsonObject BlockJson(const PackBlock& block) {
    return JsonObject()
        .Add("space", SpaceName(block.space))
        .Add("id", block.id)
        .Add("kind", KindName(block.kind))
        .Add("bytes", static_cast<int64_t>(block.bytes.size()))
        .Add("name", block.name);
}

// The JSON form is a single array on one line, with one record per block in pack order. An empty
// pack gives just the header row in the text form.
int List(const Pack& pack, bool json) {
    if (json) {
        std::vector<std::string> blocks;
        for (const PackBlock& block : pack.blocks) blocks.push_back(BlockJson(block).Text());
        std::printf("%s\n", JsonArray(blocks).c_str());
        return kExitOk;
    }
    // The widths fit the longest values: 9 for "requested", 11 for the id -2147483648 and 18 for
    // "calibration-header". The rows below must use the same widths.
    std::printf("%-9s %-11s %-18s %9s  %s\n", "space", "id", "kind", "bytes", "name");
    for (const PackBlock& block : pack.blocks) {
        std::printf("%-9s %-11d %-18s %9zu  %s\n", SpaceName(block.space), block.id, KindName(block.kind),
                    block.bytes.size(), block.name.c_str());
    }
    return kExitOk;
}

// Reports its own error before returning null, so the caller only has to turn null into an exit
// status. The pointer refers into pack and lasts as long as its block list is unchanged.
const PackBlock* FindNamedBlock(const Pack& pack, const Arguments& args, const std::string& idText) {
    int32_t id = 0;
    if (!ParseBlockId(idText, &id)) {
        ReportError("'" + idText + "' is not a block id");
        return nullptr;
    }
    const BlockSpace space = args.table ? BlockSpace::Table : BlockSpace::Requested;
    const PackBlock* block = FindBlock(pack, space, id);
    if (block == nullptr) ReportError("the pack has no " + BlockLabel(space, id) + " block");
    return block;
}

// Checks the arguments and the new block first, then takes the lock for the read, change and
// rewrite of the pack. Bad input therefore fails without touching the pack or making other
// commands wait.
int Add(const Arguments& args) {
    if (args.positional.size() != 3 || args.id.empty() || args.kind.empty()) {
        return Usage("pack add needs PACK, --id, --kind and FILE");
    }
    const std::string& path = args.positional[1];
    PackBlock block;
    block.space = args.table ? BlockSpace::Table : BlockSpace::Requested;
    block.name = args.name;
    if (!ParseBlockId(args.id, &block.id)) return Usage("'" + args.id + "' is not a block id");
    if (!ParseKindName(args.kind, &block.kind)) return Usage("unknown block kind '" + args.kind + "'");
    // The directory field has 32 bytes including the NUL, so 31 bytes pass and 32 are refused.
    // SerializePack would otherwise cut the name short without a word.
    if (block.name.size() >= kPackNameSize) return Usage("a block name holds at most 31 bytes");
    std::string error;
    if (!ReadWholeFile(args.positional[2], &block.bytes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    // An empty fault means the block passed. Blocks of kind unknown have no rules to check
    // against, so they are added without --force.
    const std::string fault = block.kind == BlockKind::Unknown ? std::string() : CheckBlock(block);
    if (!fault.empty() && !args.force) {
        ReportError(args.positional[2] + " is no valid " + KindName(block.kind) + ": " + fault +
                    " (--force adds it anyway)");
        return kExitFailure;
    }
    // A link is written through to the pack it names. The pack is read and
    // rewritten under a lock, so a concurrent add cannot lose this block or
    // its own.
    std::string target;
    // Declared at function scope so that it is held until Add returns, after the rename in
    // SavePackFile. The links are resolved first because the lock belongs on the directory of the
    // real file, which may differ from that of the link.
    DirectoryLock lock;
    if (!ResolveLinks(path, &target, &error) || !lock.Lock(target, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    Pack pack;
    // Only a pack that does not exist is created; one that cannot be read
    // is an error and stays as it is.
    struct stat info {};
    // errno is looked at only when stat() failed. A permission error, for example, counts as
    // existing, so LoadPackFile reports it instead of a fresh pack being started.
    const bool exists = stat(target.c_str(), &info) == 0 || errno != ENOENT;
    if (exists && !LoadPackFile(target, &pack, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    // For a missing file the pack is still empty here, so the result holds just this block.
    PutBlock(&pack, std::move(block));
    if (!SavePackFile(target, pack, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    return kExitOk;
}

// Runs the per-block checks, then the sequences, and merges both fault lists. The exit status
// depends on that list alone and is the same with and without --json.
int Check(const Pack& pack, bool json) {
    std::vector<std::string> faults = CheckPackBlocks(pack);
    // Sequences only make sense over blocks that passed on their own.
    SessionCheckResult sessions;
    // When a block has already failed, sessions keeps its defaults, and the JSON output then shows
    // 0 sequences beside the faults.
    if (faults.empty()) sessions = CheckPackSessions(pack);
    faults.insert(faults.end(), sessions.faults.begin(), sessions.faults.end());
    if (json) {
        std::vector<std::string> quoted;
        for (const std::string& fault : faults) quoted.push_back(JsonQuote(fault));
        std::printf("%s\n", JsonObject()
                                .AddBool("ok", faults.empty())
                                .Add("blocks", static_cast<int64_t>(pack.blocks.size()))
                                .Add("sequences", sessions.sessions)
                                .AddRaw("faults", JsonArray(quoted))
                                .Text()
                                .c_str());
        return faults.empty() ? kExitOk : kExitFailure;
    }
    // Faults go to stderr in the text form, one per line and then a total, which leaves stdout for
    // the ok line.
    for (const std::string& fault : faults) std::fprintf(stderr, "sontra52: pack check: %s\n", fault.c_str());
    if (!faults.empty()) {
        std::fprintf(stderr, "sontra52: pack check: %zu fault%s\n", faults.size(), faults.size() == 1 ? "" : "s");
        return kExitFailure;
    }
    std::printf("ok: %zu blocks, %d sequences driven through the library\n", pack.blocks.size(), sessions.sessions);
    return kExitOk;
}

}  // namespace

// Expects argv[0] to be the verb, not the program name. Help comes first, then option parsing, the
// verb and the argument count, so a usage mistake is reported before a pack is opened.
int RunPack(int argc, char** argv) {
    // Help that was asked for goes to stdout with success, while a missing verb prints the same
    // text to stderr as a usage error.
    if (argc < 1 || IsHelp(argv[0])) {
        std::fputs(kUsage, argc < 1 ? stderr : stdout);
        return argc < 1 ? kExitUsage : kExitOk;
    }
    const std::string verb = argv[0];
    // A help argument anywhere after a known verb wins over the rest of the line, even if that is
    // incomplete. With an unknown verb the loop finds no row and the normal error path follows.
    for (int i = 1; i < argc; ++i) {
        if (!IsHelp(argv[i])) continue;
        for (const auto& help : kSubcommandHelp) {
            if (verb == help[0]) {
                std::fputs(help[1], stdout);
                return kExitOk;
            }
        }
    }
    Arguments args;
    std::string error;
    if (!ParseArguments(argc, argv, &args, &error)) return Usage(error);
    if (args.json && verb != "list" && verb != "show" && verb != "check") {
        return Usage("--json applies to pack list, show and check");
    }
    // Handled before the pack is loaded below, because add may create a missing pack and has to
    // read an existing one under its lock.
    if (verb == "add") return Add(args);
    if (verb != "list" && verb != "show" && verb != "extract" && verb != "check") {
        return Usage("unknown pack command '" + verb + "'");
    }
    // The verb is counted: "list PACK" makes 2 positionals, "show PACK ID" and "extract PACK ID"
    // make 3.
    const size_t wanted = (verb == "list" || verb == "check") ? 2 : 3;
    if (args.positional.size() != wanted) return Usage("pack " + verb + ": wrong number of arguments");
    if (verb == "extract" && args.output.empty()) return Usage("pack extract needs -o FILE");
    Pack pack;
    if (!LoadNamedPack(args.positional[1], &pack, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    if (verb == "list") return List(pack, args.json);
    if (verb == "check") return Check(pack, args.json);
    // Only show and extract get this far, the two verbs that work on one block.
    const PackBlock* block = FindNamedBlock(pack, args, args.positional[2]);
    if (block == nullptr) return kExitFailure;
    if (verb == "show") {
        const std::string description = DescribeBlock(*block);
        if (args.json) {
            // The description's lines as they are, under the block's record.
            std::vector<std::string> lines;
            // Splits at newlines without adding an empty last line. For "a\nb\n" the first round
            // takes "a" and moves to 2, the second takes "b" and moves to 4, the size, which ends
            // the loop. Blank lines in between are kept as empty strings.
            for (size_t at = 0; at < description.size();) {
                const size_t newline = description.find('\n', at);
                const size_t end = newline == std::string::npos ? description.size() : newline;
                lines.push_back(JsonQuote(description.substr(at, end - at)));
                at = end + 1;
            }
            std::printf("%s\n", BlockJson(*block).AddRaw("description", JsonArray(lines)).Text().c_str());
        } else {
            std::fputs(description.c_str(), stdout);
        }
        return kExitOk;
    }
    if (!WriteFileAtomically(args.output, block->bytes, &error)) {
        ReportError(error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace sontra52::tools
