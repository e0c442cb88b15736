// quillet-cli ls [-R] [STORE]
#include "cli/cliutil.h"
#include "cli/commands.h"
#include "cli/masterkeyinput.h"
#include "store/passwordfile.h"

#include <ostream>

namespace {

// Prints the groups and items of one store as indented text and leaves the store as it is. CmdLs
// settles the path, loads the store with a key source at hand in case it is sealed, and passes the
// data to ListLevel, which walks the tree and writes it. The tables below describe the command
// line, and the command record at the end ties them to CmdLs. Nothing reaches the output stream
// before the load has succeeded, so a failed load leaves it empty.
const char kLsHelp[] =
    "\n"
    "Lists the top level of a store: its groups, each marked with a trailing '/',\n"
    "then its items, in store order. With -R the whole tree is listed, each level\n"
    "indented by two more spaces. In names, '\\' is written '\\\\' and '/' is written\n"
    "'\\/', as show's paths spell them; control characters, the line and paragraph\n"
    "separators and the controls of text direction (U+202E and its kin) are shown as\n"
    "'?', so that a name can neither break the line nor reorder what follows.\n"
    "Without STORE, lists the store that Quillet itself uses: default.dat beside\n"
    "quillet-cli when it runs from a build folder, or the user's data folder\n"
    "($XDG_DATA_HOME/quillet/default.dat, ~/.local/share/quillet/) when installed.\n"
    "The store is only read. A sealed store is opened with the master key, read as one\n"
    "line from standard input (without echo, after a prompt on standard error, when\n"
    "that is a terminal); a wrong key ends the listing with status 1.\n";

const SCliOption kLsOptions[] = {
    {.m_szShort = "-R", .m_szHelp = "list the whole tree, each level indented"},
};

// STORE may be left out, so CmdLs takes its path from StorePathOrReport rather than straight from
// the arguments.
const SCliArgument kLsArguments[] = {
    {.m_szName = "STORE",
     .m_bRequired = false,
     .m_szHelp = "the store to list; without it, the one Quillet uses"},
};

// Lists the child groups (marked '/') and then the items of one parent, as the store
// file orders them. An explicit stack keeps deep trees off the call stack.
void ListLevel(const CPasswordData& data, std::int32_t nTopParent, bool bRecursive,
               std::ostream& out) {
    using CGroupIterator = CPasswordData::CChildRange<CPasswordGroup>::CIterator;
    // One open level of the tree: whose children are being listed, and where to resume once a
    // child group's own subtree is done.
    struct SFrame {
        std::int32_t m_nParentID;
        CGroupIterator m_itNextGroup; // the next child group to list
    };
    // The stack holds the path from the top parent down to the current level, so its size gives
    // the indent: one frame means no spaces, three frames mean four.
    std::vector<SFrame> frames{{nTopParent, data.ChildGroups(nTopParent).begin()}};
    while (!frames.empty()) {
        SFrame& frame = frames.back();
        const std::string strIndent(2 * (frames.size() - 1), ' ');
        // A default-constructed iterator marks the end of a range of child groups.
        if (frame.m_itNextGroup != CGroupIterator()) {
            const CPasswordGroup& group = *frame.m_itNextGroup;
            // The step comes before the push below: push_back may move the vector's storage, after
            // which the frame reference must not be used.
            ++frame.m_itNextGroup;
            out << strIndent << ToDisplayText(EscapeName(group.m_strName)) << "/\n";
            // Deeper than there are groups means a cycle; the store never makes one.
            if (bRecursive && frames.size() <= data.GetGroups().size()) {
                // With three groups nested in one another the pushes happen at sizes 1, 2 and 3,
                // so the deepest group still gets its own frame, the fourth.
                frames.push_back({group.m_nID, data.ChildGroups(group.m_nID).begin()});
            }
            continue;
        }
        // Reached once the child groups are used up, so with -R a level's items follow the whole
        // subtrees of its groups.
        for (const CItemView& item : data.GroupItems(frame.m_nParentID)) {
            out << strIndent << ToDisplayText(EscapeName(item.m_strName)) << '\n';
        }
        frames.pop_back();
    }
}

int CmdLs(const CCliArgs& args, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string strStore;
    if (!StorePathOrReport(args, strStore, err)) {
        return kExitFailure;
    }
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly); // also a store of 1000+ groups
    CCliMasterKey key(in, err, "ls");                     // a sealed store's only
    if (!LoadStoreOrReport(file, strStore, err, key)) {
        return kExitFailure;
    }
    // Parent 0 stands for the top level of the store.
    ListLevel(file.m_data, 0, args.IsSet("-R"), out);
    // Flushing first makes a failed write of buffered text show in the stream state, and so in the
    // exit status.
    out.flush();
    if (!out) {
        err << "quillet-cli ls: could not write the output\n";
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

const SCliCommand kLsCommand{
    "ls", "list groups (marked /) and items", kLsOptions, kLsArguments, kLsHelp, CmdLs};
