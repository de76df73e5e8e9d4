#include "host/Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define KIV_HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_HOST_ASAN 1
#endif
#endif
#ifdef KIV_HOST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "abi/HostMeanings.h"
#include "abi/VariableValues.h"
#include "host/CallLog.h"
#include "host/HostError.h"
#include "host/LanguageModule.h"
#include "host/Ledger.h"
#include "host/PathRoots.h"
#include "host/ServicesCalc.h"
#include "host/ServicesForms.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "host/ServicesTemporaryFiles.h"
#include "host/ServicesTools.h"

namespace host {
namespace {

// A finite marker far from any real data; a NaN would never compare equal to itself.
constexpr double HugeDoubleValue = 1.0e300;

// Matrix storage is given back only when it is more than TrimFactor times what the matrix needs
// and larger than TrimFloor bytes: small blocks are not worth a reallocation, and a matrix that
// shrinks a little usually grows again.
constexpr std::size_t TrimFactor = 4;
constexpr std::size_t TrimFloor = 4096;

// How many released areas the host keeps poisoned before it frees them: enough that a block's
// next areas cannot take the address of one it used a few events ago.
constexpr std::size_t RetiredAreaCount = 64;

// The plug-in's name: a library's file name without its extension or a leading "lib".
std::string PluginName(const std::filesystem::path& library) {
    std::string stem = library.stem().string();
    return stem.rfind("lib", 0) == 0 ? stem.substr(3) : stem;
}

VarArrayBlock* BlockIn(const void* slot) {
    return LoadValue<VarArrayBlock*>(slot);
}

void PutBlock(void* slot, VarArrayBlock* block) {
    // The whole slot is the host's: the pointer first, the rest cleared.
    std::memset(slot, 0, MatrixSlotSize);
    StoreValue(slot, block);
}

// Byte size of a rows x cols block, or 0 when it cannot be represented.
std::size_t BlockBytes(int32_t rows, int32_t cols, std::size_t elementSize) {
    std::size_t cells = 0;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols), &cells) ||
        __builtin_mul_overflow(cells, elementSize, &bytes) ||
        __builtin_add_overflow(bytes, sizeof(VarArrayBlock), &bytes))
        return 0;
    return bytes;
}

// Lays the first rows rows, stored oldCols elements a row, out again cols elements a row in the
// same storage: a narrower row loses its last elements, a wider one is padded with zeros.
void ChangeRowWidth(unsigned char* elements, std::size_t rows, std::size_t oldCols, std::size_t cols,
                    std::size_t elementSize) {
    const std::size_t from = oldCols * elementSize;
    const std::size_t to = cols * elementSize;
    const std::size_t kept = std::min(from, to);
    // Narrower rows move down from the front, wider ones up from the back, so no row is
    // overwritten before it has moved.
    if (to < from) {
        for (std::size_t r = 1; r < rows; ++r) std::memmove(elements + r * to, elements + r * from, kept);
        return;
    }
    for (std::size_t r = rows; r-- > 0;) {
        std::memmove(elements + r * to, elements + r * from, kept);
        std::memset(elements + r * to + kept, 0, to - kept);
    }
}

}  // namespace

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

unsigned char* HostBlock::VariableAddress(const std::string& variable) const {
    const auto index = description.Find(variable);
    if (!index) throw HostError("block " + name + " has no variable " + variable);
    return VariableAddress(*index);
}

VariablePlace HostBlock::Place(const std::string& variable) {
    return {this, static_cast<int>(VariableAddress(variable) - area.get())};
}

Host& Host::Instance() {
    static Host* host = new Host();  // never destroyed: plug-ins may call services at unload
    return *host;
}

void Host::Reset() {
    DestroyAllBlocks();
    links_.clear();
    linksAt_.clear();
    droppedInWalks_.clear();
    ClearRecords();
    ResetSystemState();
    withheldGlobalInts_.clear();
    messageSink_ = nullptr;
    hintSink_ = nullptr;
    iconSink_ = nullptr;
    stopFlag_ = nullptr;
    movingAreas_ = DefaultMovingAreas;
    MemoryLedger& ledger = MemoryLedger::Instance();
    ledger.FailAllocation(0, Pool::Plugin);
    ledger.FailAllocation(0, Pool::Matrix);
    ledger.SetFaultHandler(nullptr);

    TakePendingCommands();
    ForgetExecutedCommands();
    ForgetBlockModels();
    ForgetEditors();
    ClearForms();
    SetEditMode(false);
    HostCalcState() = CalcState{};
    ForgetSystemPaths();
    ForgetTemporaryFiles();
    SetToolScript("");
    ForgetLanguages();
    SetPathRoots({});
    CallLog& log = CallLog::Instance();
    log.Clear();
    log.SetEnabled(true);
}

PluginLibrary& Host::LoadPlugin(const std::filesystem::path& library) {
    const std::filesystem::path absolute = std::filesystem::absolute(library);
    std::filesystem::path descriptionFile = absolute;
    descriptionFile.replace_filename(PluginName(absolute) + ".block.toml");
    if (!std::filesystem::exists(descriptionFile))
        throw HostError(absolute.string() + ": no block description " + descriptionFile.filename().string() +
                        " beside it");
    return LoadPlugin(absolute, ReadBlockDescription(descriptionFile));
}

PluginLibrary& Host::LoadPlugin(const std::filesystem::path& library, BlockDescription description) {
    const std::filesystem::path absolute = std::filesystem::absolute(library);
    for (auto& plugin : plugins_) {
        if (plugin->path_ != absolute) continue;
        // One library has one layout: a second, different description must not pass silently.
        if (plugin->description_.Signature() != description.Signature())
            throw HostError(absolute.string() + ": already loaded with the variables " +
                            plugin->description_.Signature() + ", not " + description.Signature());
        return *plugin;
    }
    if (!std::filesystem::exists(absolute)) throw HostError(absolute.string() + ": no such plug-in library");

    auto plugin = std::unique_ptr<PluginLibrary>(new PluginLibrary());
    plugin->path_ = absolute;
    plugin->name_ = PluginName(absolute);
    plugin->description_ = std::move(description);

    // The plug-in binds and may declare itself incompatible while it is being loaded.
    loading_ = plugin.get();
    plugin->handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    loading_ = nullptr;
    if (plugin->handle_ == nullptr) throw HostError(absolute.string() + ": cannot load: " + dlerror());
    plugin->entry_ = reinterpret_cast<BlockEntryPoint>(dlsym(plugin->handle_, "kivbcppBlockEntryPoint"));
    if (plugin->entry_ == nullptr)
        throw HostError(absolute.string() + ": not a block plug-in (no kivbcppBlockEntryPoint)");
    plugins_.push_back(std::move(plugin));
    return *plugins_.back();
}

void Host::UnloadPlugin(PluginLibrary& plugin) {
    for (const auto& entry : blocks_)
        if (entry.second->plugin == &plugin)
            throw HostError("plug-in " + plugin.Name() + " still has block " + entry.second->name);
    for (auto it = plugins_.begin(); it != plugins_.end(); ++it) {
        if (it->get() == &plugin) {
            plugins_.erase(it);
            return;
        }
    }
}

HostBlock& Host::AddBlock(const BlockDescription& description, const std::string& name, PluginLibrary* plugin) {
    auto block = std::make_unique<HostBlock>();
    block->handle = nextHandle_++;
    block->name = name;
    block->plugin = plugin;
    block->description = description;
    block->offsets = description.Offsets();
    const int size = description.AreaSize();
    block->areaSize = static_cast<std::size_t>(size > 0 ? size : 1);
    block->area = std::make_unique<unsigned char[]>(block->areaSize);
    block->record.varArea = block->area.get();
    block->record.block = block->handle;
    for (std::size_t i = 0; i < description.variables.size(); ++i) {
        const VariableDescription& v = description.variables[i];
        if (v.IsMatrix())
            slots_[block->VariableAddress(static_cast<int>(i))] =
                SlotInfo{block->handle, static_cast<int>(i), v.name, v.type[1], MatrixElementSize(v.type[1])};
    }
    HostBlock& result = *block;
    blocks_.emplace(block->handle, std::move(block));
    return result;
}

HostBlock& Host::CreateBareBlock(const BlockDescription& description, const std::string& name) {
    return AddBlock(description, name, nullptr);
}

HostBlock& Host::CreateBlock(PluginLibrary& plugin, const std::string& name) {
    HostBlock& block = InitialiseBlock(plugin, name);
    CheckBlock(block);
    return block;
}

HostBlock& Host::InitialiseBlock(PluginLibrary& plugin, const std::string& name) {
    if (plugin.Incompatible())
        throw HostError("plug-in " + plugin.Name() +
                        " is incompatible with this host: it could not bind every host service");
    HostBlock& block = AddBlock(plugin.Description(), name, &plugin);
    SendEvent(block, BLOCK_EVENT_INIT);
    return block;
}

void Host::CheckBlock(HostBlock& block) {
    if (block.plugin == nullptr) return;
    const std::string signature = block.description.Signature();
    std::string text = signature;  // the plug-in gets a text it may not keep or change
    if (SendEvent(block, BLOCK_EVENT_CHECK_VARIABLES, text.data()) == BLOCK_RESULT_MISMATCH) {
        const std::string plugin = block.plugin->Name();
        DestroyBlock(block.handle);
        throw HostError("plug-in " + plugin + " does not accept the variables " + signature +
                        " of its block description");
    }
    // Whatever the plug-in learnt of its links before the check is stale now.
    SendEvent(block, BLOCK_EVENT_SCAN_LINKS);
}

void Host::DestroyBlock(KivHandle handle) {
    HostBlock* block = FindBlock(handle);
    if (block == nullptr) return;
    if (block->plugin != nullptr) SendEvent(*block, BLOCK_EVENT_CLEANUP);
    RemoveBlock(handle);
}

void Host::RemoveBlock(KivHandle handle) {
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) return;
    HostBlock& block = *it->second;
    for (std::size_t i = 0; i < block.description.variables.size(); ++i) {
        if (!block.description.variables[i].IsMatrix()) continue;
        unsigned char* slot = block.VariableAddress(static_cast<int>(i));
        MemoryLedger::Instance().Free(BlockIn(slot), Pool::Matrix);
        slots_.erase(slot);
    }
    // Links of a block that is gone lead nowhere; the blocks at their other ends keep what they
    // last scanned, and a call to the missing block answers 0.
    std::vector<LinkId> gone;
    for (std::size_t i = 0; i < block.description.variables.size(); ++i)
        if (auto at = linksAt_.find(LinkEnd(handle, static_cast<int>(i))); at != linksAt_.end())
            for (const LinkId id : at->second)
                if (links_.at(id).removedAt == StillLinked) gone.push_back(id);
    // A link from the block to itself lies at two of its variables: it goes once.
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (const LinkId id : gone) DropLink(id);
    blocks_.erase(it);
}

void Host::DestroyAllBlocks() {
    while (!blocks_.empty()) DestroyBlock(blocks_.rbegin()->first);
}

HostBlock* Host::FindBlock(KivHandle handle) {
    auto it = blocks_.find(handle);
    return it != blocks_.end() ? it->second.get() : nullptr;
}

HostBlock* Host::FindBlock(const std::string& name) {
    for (auto& entry : blocks_)
        if (entry.second->name == name) return entry.second.get();
    return nullptr;
}

const HostLink& Host::AddLink(KivHandle fromBlock, int fromVar, KivHandle toBlock, int toVar, bool announce) {
    HostBlock* from = FindBlock(fromBlock);
    HostBlock* to = FindBlock(toBlock);
    if (from == nullptr || to == nullptr) throw HostError("a link needs two existing blocks");
    const auto variable = [](HostBlock& block, int index) -> const VariableDescription& {
        if (index < 0 || static_cast<std::size_t>(index) >= block.description.variables.size())
            throw HostError(block.name + " has no variable " + std::to_string(index));
        return block.description.variables[static_cast<std::size_t>(index)];
    };
    const VariableDescription& out = variable(*from, fromVar);
    const VariableDescription& in = variable(*to, toVar);
    if (out.direction != Direction::Output) throw HostError(from->name + "." + out.name + " is not an output");
    if (in.direction != Direction::Input) throw HostError(to->name + "." + in.name + " is not an input");
    if (out.type != in.type) throw HostError("cannot link " + out.type + " to " + in.type);
    if (LinkInto(toBlock, toVar)) throw HostError(to->name + "." + in.name + " already has a link");
    const LinkId id = linkClock_++;
    const HostLink& added =
        links_.emplace(id, LinkEntry{HostLink{fromBlock, fromVar, toBlock, toVar, nextLinkTag_, nextLinkTag_ + 1}})
            .first->second.link;
    nextLinkTag_ += 2;
    linksAt_[LinkEnd(fromBlock, fromVar)].push_back(id);
    linksAt_[LinkEnd(toBlock, toVar)].push_back(id);
    if (announce) {
        SendEvent(*from, BLOCK_EVENT_SCAN_LINKS);
        if (to != from) SendEvent(*to, BLOCK_EVENT_SCAN_LINKS);
    }
    return added;
}

bool Host::RemoveLink(KivHandle toBlock, int toVar, bool announce) {
    const std::optional<LinkId> id = LinkInto(toBlock, toVar);
    if (!id) return false;
    const KivHandle fromBlock = links_.at(*id).link.fromBlock;
    DropLink(*id);
    if (announce) {
        if (HostBlock* from = FindBlock(fromBlock)) SendEvent(*from, BLOCK_EVENT_SCAN_LINKS);
        if (HostBlock* to = FindBlock(toBlock); to != nullptr && toBlock != fromBlock)
            SendEvent(*to, BLOCK_EVENT_SCAN_LINKS);
    }
    return true;
}

std::vector<HostLink> Host::Links() const {
    std::vector<std::pair<LinkId, HostLink>> live;
    for (const auto& [id, entry] : links_)
        if (entry.removedAt == StillLinked) live.emplace_back(id, entry.link);
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HostLink> links;
    links.reserve(live.size());
    for (const auto& [id, link] : live) links.push_back(link);
    return links;
}

std::optional<Host::LinkId> Host::LinkInto(KivHandle toBlock, int toVar) const {
    const auto at = linksAt_.find(LinkEnd(toBlock, toVar));
    if (at == linksAt_.end()) return std::nullopt;
    for (const LinkId id : at->second) {
        const LinkEntry& entry = links_.at(id);
        if (entry.removedAt == StillLinked && entry.link.toBlock == toBlock && entry.link.toVar == toVar) return id;
    }
    return std::nullopt;
}

void Host::DropLink(LinkId id) {
    links_.at(id).removedAt = linkClock_++;
    if (linkWalks_ > 0)
        droppedInWalks_.push_back(id);
    else
        ForgetLink(id);
}

void Host::ForgetLink(LinkId id) {
    const auto entry = links_.find(id);
    if (entry == links_.end()) return;  // gone with a reset
    const HostLink& link = entry->second.link;
    for (const std::uint64_t end : {LinkEnd(link.fromBlock, link.fromVar), LinkEnd(link.toBlock, link.toVar)}) {
        const auto at = linksAt_.find(end);
        if (at == linksAt_.end()) continue;
        std::erase(at->second, id);
        if (at->second.empty()) linksAt_.erase(at);
    }
    links_.erase(entry);
}

Host::LinkWalk::LinkWalk(Host& host, KivHandle block, int var)
    : host_(host), at_(LinkEnd(block, var)), begun_(host.linkClock_) {
    ++host_.linkWalks_;
}

Host::LinkWalk::~LinkWalk() {
    if (--host_.linkWalks_ > 0) return;
    // No walk can come to a removed link any more. Forgetting one starts no walk, so the list
    // stays put while it is gone through.
    std::vector<LinkId> dropped = std::move(host_.droppedInWalks_);
    host_.droppedInWalks_.clear();
    for (const LinkId id : dropped) host_.ForgetLink(id);
}

bool Host::LinkWalk::Next(HostLink& link) {
    // Found afresh each time: what ran since the last call may have changed the index, though
    // while a walk is under way only by adding at the ends of its lists.
    const auto at = host_.linksAt_.find(at_);
    if (at == host_.linksAt_.end()) return false;
    while (position_ < at->second.size()) {
        const LinkId id = at->second[position_++];
        if (id >= begun_) return false;  // made after the walk began, as is every later one
        const auto entry = host_.links_.find(id);
        if (entry == host_.links_.end() || entry->second.removedAt < begun_) continue;
        link = entry->second.link;
        return true;
    }
    return false;
}

void Host::ScanAllLinks() {
    // A handler may create or destroy blocks; go by handle, not by iterator.
    std::vector<KivHandle> handles;
    for (const auto& entry : blocks_) handles.push_back(entry.first);
    for (KivHandle handle : handles)
        if (HostBlock* block = FindBlock(handle)) SendEvent(*block, BLOCK_EVENT_SCAN_LINKS);
}

bool Host::InEvent(KivHandle block) const {
    return std::find(eventBlocks_.begin(), eventBlocks_.end(), block) != eventBlocks_.end();
}

void Host::MoveArea(HostBlock& block) {
    auto fresh = std::make_unique<unsigned char[]>(block.areaSize);
    std::memcpy(fresh.get(), block.area.get(), block.areaSize);
    // The matrices stay where they are; only the slots that point at them move.
    for (std::size_t i = 0; i < block.description.variables.size(); ++i) {
        if (!block.description.variables[i].IsMatrix()) continue;
        const int offset = block.offsets[i];
        auto node = slots_.extract(block.area.get() + offset);
        if (node.empty()) continue;
        node.key() = fresh.get() + offset;
        slots_.insert(std::move(node));
    }
    std::unique_ptr<unsigned char[]> old = std::move(block.area);
    block.area = std::move(fresh);
    block.record.varArea = block.area.get();
    RetireArea(std::move(old), block.areaSize);
}

void Host::RetireArea(std::unique_ptr<unsigned char[]> area, std::size_t size) {
    std::memset(area.get(), AreaPoisonByte, size);
#ifdef KIV_HOST_ASAN
    ASAN_POISON_MEMORY_REGION(area.get(), size);
#endif
    retiredAreas_.push_back({std::move(area), size});
    if (retiredAreas_.size() <= RetiredAreaCount) return;
#ifdef KIV_HOST_ASAN
    ASAN_UNPOISON_MEMORY_REGION(retiredAreas_.front().bytes.get(), retiredAreas_.front().size);
#endif
    retiredAreas_.pop_front();
}

int32_t Host::SendEvent(HostBlock& block, uint32_t event, void* extra) {
    if (block.plugin == nullptr) return BLOCK_RESULT_NONE;
    if (event == BLOCK_EVENT_FUNCTION_CALL && stopFlag_ != nullptr && *stopFlag_ != 0) return BLOCK_RESULT_NONE;
    // Between two calls the real host may move a block's variables; a block already inside an
    // event of its own keeps them, since its handler may hold their addresses.
    if (movingAreas_ && !InEvent(block.handle)) MoveArea(block);
    eventBlocks_.push_back(block.handle);
    const int32_t result = block.plugin->EntryPoint()(event, &block.record, extra);
    eventBlocks_.pop_back();
    // Never inside a plug-in's call: a rebuild would change the model under the block that asked.
    if (eventBlocks_.empty()) ActOnPendingCommands();
    return result;
}

double Host::HugeDouble() const {
    return HugeDoubleValue;
}

namespace {

template <class Key>
int32_t IdFor(std::map<Key, int32_t>& ids, const Key& key) {
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    const auto id = static_cast<int32_t>(ids.size() + 1);  // never 0
    ids.emplace(key, id);
    return id;
}

}  // namespace

int32_t Host::RegisterFunction(const std::string& name) {
    return IdFor(functions_, name);
}
int32_t Host::RegisterUserNameSet(const std::string& name) {
    return IdFor(nameSets_, name);
}
int32_t Host::RegisterUserName(int32_t nameSet, const std::string& name) {
    return IdFor(names_, std::make_pair(nameSet, name));
}

int32_t* Host::RegisterGlobalInt(const std::string& name) {
    if (withheldGlobalInts_.contains(name)) return nullptr;
    auto& cell = globalInts_[name];
    if (!cell) cell = std::make_unique<int32_t>(0);
    return cell.get();
}

void Host::WithholdGlobalInt(const std::string& name, bool withheld) {
    if (withheld)
        withheldGlobalInts_.insert(name);
    else
        withheldGlobalInts_.erase(name);
}

void Host::NoteIncompatibleDll() {
    if (loading_ != nullptr) loading_->incompatible_ = true;
}

const SlotInfo* Host::FindSlot(const void* slot) const {
    auto it = slots_.find(slot);
    return it != slots_.end() ? &it->second : nullptr;
}

MatrixView Host::Matrix(const void* slot) const {
    const SlotInfo* info = FindSlot(slot);
    return info != nullptr ? MatrixView{BlockIn(slot), info->elementSize} : MatrixView{};
}

VarArrayBlock* Host::Reserve(void* slot, std::size_t bytes) {
    MemoryLedger& ledger = MemoryLedger::Instance();
    VarArrayBlock* block = BlockIn(slot);
    const std::size_t capacity = block != nullptr ? ledger.SizeOf(block) : 0;
    if (block != nullptr && bytes <= capacity) return block;
    if (block == nullptr) {
        block = static_cast<VarArrayBlock*>(ledger.Allocate(bytes, Pool::Matrix));
    } else {
        // Half as much again: the spare room stays within half of the data, and realloc moves a
        // large block by remapping its pages instead of copying them.
        std::size_t grown = capacity + capacity / 2;
        if (grown < bytes) grown = bytes;
        block = static_cast<VarArrayBlock*>(ledger.Reallocate(block, grown, Pool::Matrix, bytes));
    }
    if (block != nullptr) PutBlock(slot, block);
    return block;
}

void Host::Trim(void* slot, std::size_t bytes) {
    MemoryLedger& ledger = MemoryLedger::Instance();
    const std::size_t capacity = ledger.SizeOf(BlockIn(slot));
    if (capacity <= TrimFloor || capacity / TrimFactor <= bytes) return;
    if (auto* block = static_cast<VarArrayBlock*>(ledger.Reallocate(BlockIn(slot), bytes, Pool::Matrix)))
        PutBlock(slot, block);
}

bool Host::ResizeMatrix(void* slot, int32_t rows, int32_t cols, bool keep) {
    const SlotInfo* info = FindSlot(slot);
    if (info == nullptr || rows < 0 || cols < 0) return false;
    const std::size_t bytes = BlockBytes(rows, cols, info->elementSize);
    if (bytes == 0) return false;
    // Read before Reserve, which may move the block.
    const MatrixView old{BlockIn(slot), info->elementSize};
    const int32_t oldRows = old.Rows();
    const int32_t oldCols = old.Cols();
    VarArrayBlock* block = Reserve(slot, bytes);
    if (block == nullptr) return false;

    unsigned char* elements = VarArrayElements(block);
    const std::size_t rowBytes = static_cast<std::size_t>(cols) * info->elementSize;
    std::size_t keptRows = 0;
    if (keep && oldRows > 0 && oldCols > 0 && cols > 0) {
        keptRows = static_cast<std::size_t>(std::min(rows, oldRows));
        if (cols != oldCols)
            ChangeRowWidth(elements, keptRows, static_cast<std::size_t>(oldCols), static_cast<std::size_t>(cols),
                           info->elementSize);
    }
    std::memset(elements + keptRows * rowBytes, 0, (static_cast<std::size_t>(rows) - keptRows) * rowBytes);
    block->rows = rows;
    block->cols = cols;
    Trim(slot, bytes);
    return true;
}

bool Host::CopyMatrix(void* target, const void* source) {
    const SlotInfo* to = FindSlot(target);
    const SlotInfo* from = FindSlot(source);
    if (to == nullptr || from == nullptr || to->elementType != from->elementType) return false;
    if (target == source) return true;
    const VarArrayBlock* data = BlockIn(source);
    if (data == nullptr) return ClearMatrix(target);
    const std::size_t bytes = BlockBytes(data->rows, data->cols, from->elementSize);
    if (bytes == 0) return false;  // counts no host block can have
    VarArrayBlock* block = Reserve(target, bytes);
    if (block == nullptr) return false;
    std::memcpy(block, data, bytes);
    Trim(target, bytes);
    return true;
}

bool Host::ClearMatrix(void* slot) {
    if (FindSlot(slot) == nullptr) return false;
    MemoryLedger::Instance().Free(BlockIn(slot), Pool::Matrix);
    PutBlock(slot, nullptr);
    return true;
}

std::size_t Host::LiveMatrixBlocks() const {
    return MemoryLedger::Instance().LiveCount(Pool::Matrix);
}

void Host::FailMatrixAllocation(std::size_t nth) {
    MemoryLedger::Instance().FailAllocation(nth, Pool::Matrix);
}

void Host::ScriptMessageBoxAnswers(std::vector<int32_t> answers) {
    messageAnswers_.assign(answers.begin(), answers.end());
}

int32_t Host::ShowMessageBox(KivHandle block, const char* text, const char* caption, int32_t flags) {
    MessageBoxRecord record{block, text != nullptr ? text : "", caption != nullptr ? caption : "", flags,
                            CurrentBlock()};
    // Recorded before the sink sees it: a box shown from inside the sink (a nested event) comes
    // after this one.
    messageBoxes_.push_back(record);
    if (messageSink_ != nullptr) messageSink_(record);
    if (messageAnswers_.empty()) return MESSAGE_BOX_ANSWER_OK;
    const int32_t answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
}

void Host::SetHint(const char* text) {
    // A hint is what the block shows now, not a log: a block that sets one every step keeps one.
    const KivHandle block = CurrentBlock();
    const auto same =
        std::find_if(hints_.begin(), hints_.end(), [block](const HintRecord& hint) { return hint.block == block; });
    if (same != hints_.end())
        same->text = text != nullptr ? text : "";
    else
        hints_.push_back({block, text != nullptr ? text : ""});
    if (hintSink_ != nullptr) hintSink_(HintRecord{block, text != nullptr ? text : ""});
}

void Host::DrawStdIcon(int32_t x, int32_t y, int32_t icon) {
    if (iconSink_ != nullptr) iconSink_(IconRecord{CurrentBlock(), x, y, icon});
}

int32_t Host::SystemInt(int32_t key) const {
    const auto found = systemInts_.find(key);
    return found != systemInts_.end() ? found->second : 0;
}

int32_t Host::SystemModified(KivHandle system) const {
    const auto found = modifiedSystems_.find(system);
    return found != modifiedSystems_.end() ? found->second : 0;
}

void Host::ResetSystemState() {
    systemInts_.clear();
    modifiedSystems_.clear();
}

void Host::ClearRecords() {
    hints_.clear();
    messageBoxes_.clear();
    messageAnswers_.clear();
    refusedIndexes_.clear();
}

}  // namespace host
