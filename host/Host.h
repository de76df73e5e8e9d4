// The host stand-in: loads plug-ins, owns blocks, their variable areas and matrices, delivers
// events and answers the services. One instance serves the whole process, as the services are
// plain functions that plug-ins find by name.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "abi/BlockAbi.h"
#include "abi/BlockTextRecords.h"
#include "abi/Signature.h"
#include "host/BlockDescription.h"

namespace host {

class PluginLibrary {
public:
    const std::filesystem::path& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    const BlockDescription& Description() const { return description_; }
    BlockEntryPoint EntryPoint() const { return entry_; }
    // The plug-in told the host, while loading, that it could not bind every service.
    bool Incompatible() const { return incompatible_; }

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

private:
    friend class Host;
    PluginLibrary() = default;
    std::filesystem::path path_;
    std::string name_;
    void* handle_ = nullptr;
    BlockEntryPoint entry_ = nullptr;
    BlockDescription description_;
    bool incompatible_ = false;
};

struct HostBlock;

// Where a block's variable lies. The host may move a block's area before any of its events, so
// the address is asked for afresh at every use.
struct VariablePlace {
    HostBlock* block = nullptr;
    int offset = 0;
    unsigned char* Address() const;
};

struct HostBlock {
    KivHandle handle = 0;
    std::string name;
    PluginLibrary* plugin = nullptr;  // null for a bare block (variables only)
    BlockDescription description;
    std::vector<int> offsets;
    // The variables. The host may give the block a fresh area before any event of its own (see
    // Host::SetMovingAreas): an address taken from it holds only until the block's next event.
    std::unique_ptr<unsigned char[]> area;
    std::size_t areaSize = 0;
    BlockRecord record{};
    // The text rectangle the block may be drawn as, and its font: the host's, kept per block.
    BlockTextRectParams textRect{};
    std::string rectText;
    BlockFontRecord font{sizeof(BlockFontRecord), 10, 400, 0, "Sans"};

    unsigned char* VariableAddress(int index) const { return area.get() + offsets[static_cast<std::size_t>(index)]; }
    unsigned char* VariableAddress(const std::string& variable) const;
    VariablePlace Place(int index) { return {this, offsets[static_cast<std::size_t>(index)]}; }
    VariablePlace Place(const std::string& variable);
};

inline unsigned char* VariablePlace::Address() const {
    return block->area.get() + offset;
}

struct MessageBoxRecord {
    KivHandle block;  // 0 for kivMessageBox
    std::string text;
    std::string caption;  // "" for a null caption
    int32_t flags;
    KivHandle eventBlock = 0;  // the block whose event showed it; 0 outside any event
};

struct HintRecord {
    KivHandle block;  // the block whose event set it; 0 outside any event
    std::string text;
};

// One of the host's standard icons, drawn by a block at x, y.
struct IconRecord {
    KivHandle block;  // the block whose event drew it; 0 outside any event
    int32_t x;
    int32_t y;
    int32_t icon;
};

struct RefusedIndex {
    std::string varName;
    int32_t row;
    int32_t col;
};

// Bytes of one element of a matrix whose element type letter is elementType ('D' or 'L').
inline std::size_t MatrixElementSize(char elementType) {
    return static_cast<std::size_t>(signature::Width(elementType));
}

// What the matrix service writes into every double of a matrix it resizes without keeping: a
// signalling NaN that no computation produces, so that a cell nobody wrote cannot pass for data.
inline constexpr std::uint64_t PoisonDoubleBits = 0x7FF4DEADBEEF0BADull;
// The fill is a test aid, and costs a pass over every resized table: a release build (benchmarks,
// real runs) leaves the cells zero, as the host's resize makes them.
#ifdef NDEBUG
inline constexpr bool PoisonsResizedDoubles = false;
#else
inline constexpr bool PoisonsResizedDoubles = true;
#endif

// Where a matrix slot lies: its block, variable and element type.
struct SlotInfo {
    KivHandle block = 0;
    int varIndex = -1;
    std::string varName;
    char elementType = 'D';
    std::size_t elementSize = sizeof(double);
};

// A matrix variable's data as it stands: either no data, or rows x cols elements, contiguous and
// row-major. Valid until the matrix is next resized, copied into or freed.
struct MatrixView {
    VarArrayBlock* block = nullptr;  // null: the matrix has no data
    std::size_t elementSize = 0;

    bool HasData() const { return block != nullptr; }
    int32_t Rows() const { return block != nullptr ? block->rows : 0; }
    int32_t Cols() const { return block != nullptr ? block->cols : 0; }
    unsigned char* Elements() const { return VarArrayElements(block); }
    // The caller keeps row and col inside the counts.
    unsigned char* Element(int32_t row, int32_t col) const {
        return Elements() +
               (static_cast<std::size_t>(row) * static_cast<std::size_t>(block->cols) + static_cast<std::size_t>(col)) *
                   elementSize;
    }
};

// A link from a block's output to another block's input. Each end carries a tag that no other
// link end in the host shares; the tags are what the plug-ins pass back and forth.
struct HostLink {
    KivHandle fromBlock = 0;
    int fromVar = -1;
    KivHandle toBlock = 0;
    int toVar = -1;
    int32_t fromTag = 0;
    int32_t toTag = 0;
};

class Host {
public:
    static Host& Instance();

    // Puts every piece of host state back as a fresh process has it: no blocks or links, nothing
    // recorded, scripted, queued or injected, no system integers, paths, path roots, language,
    // tool script, forms, model records or temporary files, the calculation never started, and
    // the default settings (moving areas, call log on, no sinks). Loaded plug-ins and
    // registrations stay, as they do for the whole of a real process. Every test starts from
    // here, and every run of the command ends here.
    void Reset();

    // --- plug-ins ---------------------------------------------------------------------------
    // Loads a plug-in library by path (made absolute) and the description beside it
    // (<stem>.block.toml); loading the same path twice gives the same library.
    PluginLibrary& LoadPlugin(const std::filesystem::path& library);
    // Loads with an explicit description (tests, tools).
    PluginLibrary& LoadPlugin(const std::filesystem::path& library, BlockDescription description);
    // Unloads a library whose blocks are all gone.
    void UnloadPlugin(PluginLibrary& plugin);

    // --- blocks ---------------------------------------------------------------------------
    // Creates a block of the plug-in: a zero-filled variable area, then the initialisation and
    // the variable check with the description's signature. Refuses an incompatible plug-in or a
    // signature that the plug-in does not accept (the block is cleaned up again).
    HostBlock& CreateBlock(PluginLibrary& plugin, const std::string& name);
    // CreateBlock in two halves, for a caller that sends events of its own in between (a host may
    // send any event before the variable check): a block that has had only its initialisation,
    // and then the variable check and a link scan, which destroys a refusing block (HostError).
    HostBlock& InitialiseBlock(PluginLibrary& plugin, const std::string& name);
    void CheckBlock(HostBlock& block);
    // A block with variables and matrices but no plug-in, for exercising services directly.
    HostBlock& CreateBareBlock(const BlockDescription& description, const std::string& name);
    // Sends the clean-up event (plug-in blocks) and frees the block and its matrices.
    void DestroyBlock(KivHandle handle);
    void DestroyAllBlocks();
    HostBlock* FindBlock(KivHandle handle);
    // In order of creation.
    template <class Fn>
    void ForEachBlock(Fn fn) {
        for (auto& entry : blocks_) fn(*entry.second);
    }
    HostBlock* FindBlock(const std::string& name);
    // Once the outermost event returns, the commands plug-ins queued during it are carried out.
    int32_t SendEvent(HostBlock& block, uint32_t event, void* extra = nullptr);
    // While *flag is non-zero (the run is being stopped), a call from one block to another is
    // answered 0 without reaching the callee, so that a chain of calls between blocks unwinds at
    // once instead of running to its end. Null (the default, and after Reset): never.
    void SetStopFlag(const volatile std::sig_atomic_t* flag) { stopFlag_ = flag; }
    // The block whose event runs (the innermost one); 0 outside any event.
    KivHandle CurrentBlock() const { return eventBlocks_.empty() ? 0 : eventBlocks_.back(); }
    bool InEvent(KivHandle block) const;

    // --- variable areas ---------------------------------------------------------------------
    // With moving areas, every event a block receives finds its variables in a fresh area: the
    // values and matrices come along, the old area is filled with AreaPoisonByte and released, so
    // a plug-in that reads through an address bound before the move reads garbage (or, with
    // AddressSanitizer, is stopped). The real host may move an area between any two calls; a block
    // inside an event of its own keeps its area until that event ends. On by default in builds
    // with assertions, so that every test runs against a host that moves areas.
    void SetMovingAreas(bool moving) { movingAreas_ = moving; }
    bool MovingAreas() const { return movingAreas_; }
    // Gives the block a fresh area now, whatever the setting (for callers that deliver events
    // themselves, and for tests).
    void MoveArea(HostBlock& block);
    static constexpr unsigned char AreaPoisonByte = 0xFB;
    // The system that holds every block; it is no block of its own.
    static constexpr KivHandle RootSystem = 0x7FFF0000;

    // --- links ------------------------------------------------------------------------------
    // Links an output to an input of the same type; refuses (HostError) anything else, and a
    // second link into one input. With announce, both blocks get a link scan afterwards; a caller
    // that adds several links at once sends the scans itself.
    const HostLink& AddLink(KivHandle fromBlock, int fromVar, KivHandle toBlock, int toVar, bool announce = true);
    // Removes the link into the input; false when it has none.
    bool RemoveLink(KivHandle toBlock, int toVar, bool announce = true);
    // Every link of the diagram, in the order of creation (a copy: for whole-diagram uses).
    std::vector<HostLink> Links() const;
    // The links at one variable of a block, either end, as they stood when the walk began, in the
    // order of creation; each costs what the links at that variable cost, not the diagram's. Whatever
    // happens between two calls of Next (blocks destroyed, links removed or added, another walk) is
    // safe: a link removed since the walk began still comes (its blocks may be gone: the caller
    // looks), one added since does not.
    class LinkWalk {
    public:
        LinkWalk(Host& host, KivHandle block, int var);
        LinkWalk(const LinkWalk&) = delete;
        LinkWalk& operator=(const LinkWalk&) = delete;
        ~LinkWalk();
        // The next link into link; false at the end.
        bool Next(HostLink& link);

    private:
        Host& host_;
        std::uint64_t at_;
        std::uint64_t begun_;
        std::size_t position_ = 0;
    };
    // Sends each block a link scan, in order of creation.
    void ScanAllLinks();

    // --- services' state --------------------------------------------------------------------
    double HugeDouble() const;
    int32_t RegisterFunction(const std::string& name);
    int32_t RegisterUserNameSet(const std::string& name);
    int32_t RegisterUserName(int32_t nameSet, const std::string& name);
    // Null for a name the host withholds.
    int32_t* RegisterGlobalInt(const std::string& name);
    // A withheld integer is answered with none, as a host that lacks it does; registrations made
    // before keep what they were given.
    void WithholdGlobalInt(const std::string& name, bool withheld);
    // The plug-in being loaded could not bind every service.
    void NoteIncompatibleDll();

    // --- matrices ---------------------------------------------------------------------------
    // The host's own code (the runner) changes matrices here; the services plug-ins call do the
    // same through these, but only the services are logged.
    const SlotInfo* FindSlot(const void* slot) const;
    // The matrix in a slot; no data for a slot that is not a matrix variable of a live block.
    MatrixView Matrix(const void* slot) const;
    // Gives the matrix rows x cols. With keep, each kept element stays at its row and column and
    // every other element reads 0; without, all read 0. False, with the matrix as it was, for a
    // negative or unrepresentable size, a slot that is not a matrix variable, or no memory.
    bool ResizeMatrix(void* slot, int32_t rows, int32_t cols, bool keep);
    // Makes target a deep copy of source, "no data" included. False, with target as it was, when
    // the element types differ, a slot is not a matrix variable, or memory runs out.
    bool CopyMatrix(void* target, const void* source);
    // Frees the matrix's data: the slot then holds "no data". False for a slot that is not a matrix
    // variable of a live block.
    bool ClearMatrix(void* slot);
    // Number of matrix data blocks alive (counted by the ledger's matrix pool).
    std::size_t LiveMatrixBlocks() const;
    // Makes the nth matrix allocation from now on fail (1: the next one); 0 lets all succeed.
    // Only requests for more storage count: spare capacity serves many resizes without one.
    void FailMatrixAllocation(std::size_t nth);

    // Message boxes answer from the script, oldest first, then 1 (OK).
    void ScriptMessageBoxAnswers(std::vector<int32_t> answers);
    int32_t ShowMessageBox(KivHandle block, const char* text, const char* caption, int32_t flags);
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
    // Called for every message box as it is shown (the run command prints them); may be null.
    using MessageSink = void (*)(const MessageBoxRecord&);
    void SetMessageSink(MessageSink sink) { messageSink_ = sink; }

    // Sets the hint of the block whose event runs (a copy of text).
    void SetHint(const char* text);
    // Called for every hint as it is set, and every standard icon as it is drawn (the run command
    // prints them); each may be null.
    using HintSink = void (*)(const HintRecord&);
    void SetHintSink(HintSink sink) { hintSink_ = sink; }
    using IconSink = void (*)(const IconRecord&);
    void SetIconSink(IconSink sink) { iconSink_ = sink; }
    // The block whose event runs draws a standard icon; the stand-in only tells the sink.
    void DrawStdIcon(int32_t x, int32_t y, int32_t icon);
    // The current hint of each block that set one, in the order they first did.
    const std::vector<HintRecord>& Hints() const { return hints_; }

    // System integers: 0 until set. The diagram and tests set them; plug-ins read and set them.
    void SetSystemInt(int32_t key, int32_t value) { systemInts_[key] = value; }
    int32_t SystemInt(int32_t key) const;
    void NoteSystemModified(KivHandle system, int32_t flag) { modifiedSystems_[system] = flag; }
    int32_t SystemModified(KivHandle system) const;
    // Forgets system integers and modified flags, for a fresh diagram or test.
    void ResetSystemState();

    void NoteRefusedIndex(RefusedIndex refused) { refusedIndexes_.push_back(std::move(refused)); }
    const std::vector<RefusedIndex>& RefusedIndexes() const { return refusedIndexes_; }

    // Forgets recorded messages, hints and refused indexes (registrations stay, as in a real
    // process).
    void ClearRecords();

private:
    Host() = default;
    HostBlock& AddBlock(const BlockDescription& description, const std::string& name, PluginLibrary* plugin);
    void RemoveBlock(KivHandle handle);
    // Storage of at least bytes for the slot's matrix (contents kept), growing geometrically so
    // that a matrix gaining a row per step costs amortised constant time; null when memory runs
    // out, with the old block untouched.
    VarArrayBlock* Reserve(void* slot, std::size_t bytes);
    // Gives storage back when it is far larger than the bytes the matrix now needs.
    void Trim(void* slot, std::size_t bytes);
    // Poisons an area that a block no longer uses and keeps it for a while before releasing it, so
    // that the next areas cannot reuse its address at once: a stale address keeps reading poison.
    void RetireArea(std::unique_ptr<unsigned char[]> area, std::size_t size);

    std::vector<std::unique_ptr<PluginLibrary>> plugins_;
    PluginLibrary* loading_ = nullptr;

    std::map<KivHandle, std::unique_ptr<HostBlock>> blocks_;
    // A link's id is the link clock's value when it was made; the clock also ticks at every
    // removal, so that a walk tells the links it must show by the clock's value when it began.
    using LinkId = std::uint64_t;
    static constexpr std::uint64_t StillLinked = UINT64_MAX;
    struct LinkEntry {
        HostLink link;
        std::uint64_t removedAt = StillLinked;
    };
    static std::uint64_t LinkEnd(KivHandle block, int var) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(block)) << 32) | static_cast<std::uint32_t>(var);
    }
    // The live link into an input, if it has one.
    std::optional<LinkId> LinkInto(KivHandle toBlock, int toVar) const;
    // Takes the link out of the index at once, or, while a walk may still come to it, marks it
    // removed and leaves it to the end of the last walk.
    void DropLink(LinkId id);
    void ForgetLink(LinkId id);

    std::unordered_map<LinkId, LinkEntry> links_;
    // Each variable's links (LinkEnd of the block and variable) by id, in the order of creation.
    std::unordered_map<std::uint64_t, std::vector<LinkId>> linksAt_;
    std::uint64_t linkClock_ = 0;
    int linkWalks_ = 0;  // walks under way
    std::vector<LinkId> droppedInWalks_;
    int32_t nextLinkTag_ = 1;
    KivHandle nextHandle_ = 1;
    std::map<const void*, SlotInfo> slots_;
#ifdef NDEBUG
    static constexpr bool DefaultMovingAreas = false;
#else
    static constexpr bool DefaultMovingAreas = true;
#endif
    bool movingAreas_ = DefaultMovingAreas;
    struct RetiredArea {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size;
    };
    std::deque<RetiredArea> retiredAreas_;

    std::map<std::string, int32_t> functions_;
    std::map<std::string, int32_t> nameSets_;
    std::map<std::pair<int32_t, std::string>, int32_t> names_;
    std::map<std::string, std::unique_ptr<int32_t>> globalInts_;
    std::set<std::string> withheldGlobalInts_;

    std::deque<int32_t> messageAnswers_;
    std::vector<MessageBoxRecord> messageBoxes_;
    MessageSink messageSink_ = nullptr;
    std::vector<RefusedIndex> refusedIndexes_;
    std::vector<HintRecord> hints_;
    HintSink hintSink_ = nullptr;
    IconSink iconSink_ = nullptr;

    std::vector<KivHandle> eventBlocks_;
    const volatile std::sig_atomic_t* stopFlag_ = nullptr;
    std::map<int32_t, int32_t> systemInts_;
    std::map<KivHandle, int32_t> modifiedSystems_;
};

}  // namespace host
