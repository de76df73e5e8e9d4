#include "host/Host.h"

#include <dlfcn.h>

#include <cstdlib>

#include "framework/BlockVariables.h"
#include "host/HostError.h"

namespace host {
namespace {

// A finite marker far from any real data; a NaN would never compare equal to itself.
constexpr double HugeDoubleValue = 1.0e300;

}  // namespace

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

unsigned char* HostBlock::VariableAddress(const std::string& variable) const {
    const auto index = description.Find(variable);
    if (!index) throw HostError("block " + name + " has no variable " + variable);
    return VariableAddress(*index);
}

Host& Host::Instance() {
    static Host* host = new Host();  // never destroyed: plug-ins may call services at unload
    return *host;
}

PluginLibrary& Host::LoadPlugin(const std::filesystem::path& library) {
    const std::filesystem::path absolute = std::filesystem::absolute(library);
    std::filesystem::path descriptionFile = absolute;
    std::string stem = absolute.stem().string();
    if (stem.rfind("lib", 0) == 0) stem = stem.substr(3);
    descriptionFile.replace_filename(stem + ".block.toml");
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
    std::string stem = absolute.stem().string();
    plugin->name_ = stem.rfind("lib", 0) == 0 ? stem.substr(3) : stem;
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
    block->area = std::make_unique<unsigned char[]>(static_cast<std::size_t>(size > 0 ? size : 1));
    block->record.varArea = block->area.get();
    block->record.block = block->handle;
    for (std::size_t i = 0; i < description.variables.size(); ++i) {
        const VariableDescription& v = description.variables[i];
        if (v.IsMatrix())
            slots_[block->VariableAddress(static_cast<int>(i))] =
                SlotInfo{block->handle, static_cast<int>(i), v.name, v.type[1]};
    }
    HostBlock& result = *block;
    blocks_.emplace(block->handle, std::move(block));
    return result;
}

HostBlock& Host::CreateBareBlock(const BlockDescription& description, const std::string& name) {
    return AddBlock(description, name, nullptr);
}

HostBlock& Host::CreateBlock(PluginLibrary& plugin, const std::string& name) {
    if (plugin.Incompatible())
        throw HostError("plug-in " + plugin.Name() +
                        " is incompatible with this host: it could not bind every host service");
    HostBlock& block = AddBlock(plugin.Description(), name, &plugin);
    SendEvent(block, BLOCK_EVENT_INIT);
    const std::string signature = plugin.Description().Signature();
    std::string text = signature;  // the plug-in gets a text it may not keep or change
    if (SendEvent(block, BLOCK_EVENT_CHECK_VARIABLES, text.data()) == BLOCK_RESULT_MISMATCH) {
        const KivHandle handle = block.handle;
        DestroyBlock(handle);
        throw HostError("plug-in " + plugin.Name() + " does not accept the variables " + signature +
                        " of its block description");
    }
    return block;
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
        FreeMatrixBlock(LoadValue<VarArrayBlock*>(slot));
        slots_.erase(slot);
    }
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

int32_t Host::SendEvent(HostBlock& block, uint32_t event, void* extra) {
    if (block.plugin == nullptr) return BLOCK_RESULT_NONE;
    return block.plugin->EntryPoint()(event, &block.record, extra);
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
    auto& cell = globalInts_[name];
    if (!cell) cell = std::make_unique<int32_t>(0);
    return cell.get();
}

void Host::NoteIncompatibleDll() {
    ++incompatibleCalls_;
    if (loading_ != nullptr) loading_->incompatible_ = true;
}

const SlotInfo* Host::FindSlot(const void* slot) const {
    auto it = slots_.find(slot);
    return it != slots_.end() ? &it->second : nullptr;
}

void* Host::AllocateMatrixBlock(std::size_t bytes) {
    if (failMatrixAt_ != 0 && --failMatrixAt_ == 0) return nullptr;
    void* block = std::calloc(1, bytes);
    if (block != nullptr) ++liveMatrixBlocks_;
    return block;
}

void Host::FreeMatrixBlock(void* block) {
    if (block == nullptr) return;
    std::free(block);
    --liveMatrixBlocks_;
}

void Host::ScriptMessageBoxAnswers(std::vector<int32_t> answers) {
    messageAnswers_.assign(answers.begin(), answers.end());
}

int32_t Host::ShowMessageBox(KivHandle block, const char* text, const char* caption, int32_t flags) {
    MessageBoxRecord record{block, text != nullptr ? text : "", caption != nullptr ? caption : "", flags};
    if (messageSink_ != nullptr) messageSink_(record);
    messageBoxes_.push_back(std::move(record));
    if (messageAnswers_.empty()) return 1;
    const int32_t answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
}

void Host::ClearRecords() {
    messageBoxes_.clear();
    messageAnswers_.clear();
    refusedIndexes_.clear();
}

}  // namespace host
