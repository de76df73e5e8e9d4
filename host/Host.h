// The host stand-in: loads plug-ins, owns blocks, their variable areas and matrices, delivers
// events and answers the services. One instance serves the whole process, as the services are
// plain functions that plug-ins find by name.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abi/BlockAbi.h"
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

struct HostBlock {
    KivHandle handle = 0;
    std::string name;
    PluginLibrary* plugin = nullptr;  // null for a bare block (variables only)
    BlockDescription description;
    std::vector<int> offsets;
    std::unique_ptr<unsigned char[]> area;  // never moves while the block lives
    BlockRecord record{};

    unsigned char* VariableAddress(int index) const { return area.get() + offsets[static_cast<std::size_t>(index)]; }
    unsigned char* VariableAddress(const std::string& variable) const;
};

struct MessageBoxRecord {
    KivHandle block;  // 0 for kivMessageBox
    std::string text;
    std::string caption;  // "" for a null caption
    int32_t flags;
};

struct RefusedIndex {
    std::string varName;
    int32_t row;
    int32_t col;
};

// Where a matrix slot lies: its block, variable and element type.
struct SlotInfo {
    KivHandle block = 0;
    int varIndex = -1;
    std::string varName;
    char elementType = 'D';
};

class Host {
public:
    static Host& Instance();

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
    // A block with variables and matrices but no plug-in, for exercising services directly.
    HostBlock& CreateBareBlock(const BlockDescription& description, const std::string& name);
    // Sends the clean-up event (plug-in blocks) and frees the block and its matrices.
    void DestroyBlock(KivHandle handle);
    void DestroyAllBlocks();
    HostBlock* FindBlock(KivHandle handle);
    HostBlock* FindBlock(const std::string& name);
    int32_t SendEvent(HostBlock& block, uint32_t event, void* extra = nullptr);

    // --- services' state --------------------------------------------------------------------
    double HugeDouble() const;
    int32_t RegisterFunction(const std::string& name);
    int32_t RegisterUserNameSet(const std::string& name);
    int32_t RegisterUserName(int32_t nameSet, const std::string& name);
    int32_t* RegisterGlobalInt(const std::string& name);
    void NoteIncompatibleDll();
    int IncompatibleDllCalls() const { return incompatibleCalls_; }

    const SlotInfo* FindSlot(const void* slot) const;
    // Number of matrix data blocks alive (they are the host's, not counted by the ledger).
    std::size_t LiveMatrixBlocks() const { return liveMatrixBlocks_; }
    void* AllocateMatrixBlock(std::size_t bytes);
    // Makes the nth matrix allocation from now on fail (1: the next one); 0 lets all succeed.
    void FailMatrixAllocation(std::size_t nth) { failMatrixAt_ = nth; }
    void FreeMatrixBlock(void* block);

    // Message boxes answer from the script, oldest first, then 1 (OK).
    void ScriptMessageBoxAnswers(std::vector<int32_t> answers);
    int32_t ShowMessageBox(KivHandle block, const char* text, const char* caption, int32_t flags);
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
    // Called for every message box as it is shown (the run command prints them); may be null.
    using MessageSink = void (*)(const MessageBoxRecord&);
    void SetMessageSink(MessageSink sink) { messageSink_ = sink; }

    void NoteRefusedIndex(RefusedIndex refused) { refusedIndexes_.push_back(std::move(refused)); }
    const std::vector<RefusedIndex>& RefusedIndexes() const { return refusedIndexes_; }

    // Forgets recorded messages and refused indexes (registrations stay, as in a real process).
    void ClearRecords();

private:
    Host() = default;
    HostBlock& AddBlock(const BlockDescription& description, const std::string& name, PluginLibrary* plugin);
    void RemoveBlock(KivHandle handle);

    std::vector<std::unique_ptr<PluginLibrary>> plugins_;
    PluginLibrary* loading_ = nullptr;
    int incompatibleCalls_ = 0;

    std::map<KivHandle, std::unique_ptr<HostBlock>> blocks_;
    KivHandle nextHandle_ = 1;
    std::map<const void*, SlotInfo> slots_;
    std::size_t liveMatrixBlocks_ = 0;
    std::size_t failMatrixAt_ = 0;

    std::map<std::string, int32_t> functions_;
    std::map<std::string, int32_t> nameSets_;
    std::map<std::pair<int32_t, std::string>, int32_t> names_;
    std::map<std::string, std::unique_ptr<int32_t>> globalInts_;

    std::deque<int32_t> messageAnswers_;
    std::vector<MessageBoxRecord> messageBoxes_;
    MessageSink messageSink_ = nullptr;
    std::vector<RefusedIndex> refusedIndexes_;
};

}  // namespace host
