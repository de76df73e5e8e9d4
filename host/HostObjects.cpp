/*
 * Keeps host objects in one process-wide map from handle to owner, and implements the block list
 * that can be stored there.
 */
#include "host/HostObjects.h"

#include <algorithm>

#include "abi/HostMeanings.h"

namespace host {

bool BlockList::Command(int32_t command) {
    if (command != OBJECT_COMMAND_EMPTY) return false;
    // Only the blocks go; values set through SetInt stay.
    blocks_.clear();
    return true;
}

bool BlockList::SetInt(int32_t id, int32_t property, int32_t value) {
    ints_[{id, property}] = value;
    return true;
}

// Adding blocks 7, 9 and 7 to an empty list returns 0, 1 and 0.
int32_t BlockList::Add(KivHandle block) {
    auto it = std::find(blocks_.begin(), blocks_.end(), block);
    if (it != blocks_.end()) return static_cast<int32_t>(it - blocks_.begin());
    blocks_.push_back(block);
    return static_cast<int32_t>(blocks_.size() - 1);
}

ObjectRegistry& ObjectRegistry::Instance() {
    static ObjectRegistry registry;
    return registry;
}

KivHandle ObjectRegistry::Add(std::unique_ptr<HostObject> object) {
    // Handles only count up, so a deleted one finds nothing later.
    const KivHandle handle = next_++;
    objects_.emplace(handle, std::move(object));
    return handle;
}

HostObject* ObjectRegistry::Find(KivHandle handle) {
    auto it = objects_.find(handle);
    return it != objects_.end() ? it->second.get() : nullptr;
}

bool ObjectRegistry::Delete(KivHandle handle) {
    return objects_.erase(handle) != 0;
}

}  // namespace host
