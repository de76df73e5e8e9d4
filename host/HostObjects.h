// Objects that the host creates for plug-ins and that they address by handle (block lists, and
// whatever other kinds the host offers): one registry, so that deleting, emptying or setting a
// property of a handle reaches the right kind of object, and a stale or foreign handle does
// nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "abi/BlockAbi.h"

namespace host {

class HostObject {
public:
    virtual ~HostObject() = default;
    // kivCommandObject; false for a command this kind does not know.
    virtual bool Command(int32_t command) = 0;
    virtual bool SetInt(int32_t id, int32_t property, int32_t value) = 0;
};

// A list of blocks without repeats, in the order they were added.
class BlockList : public HostObject {
public:
    bool Command(int32_t command) override;
    bool SetInt(int32_t id, int32_t property, int32_t value) override;
    // The block's index; a block already in the list keeps the index it has.
    int32_t Add(KivHandle block);
    std::vector<KivHandle>& Blocks() { return blocks_; }

private:
    std::vector<KivHandle> blocks_;
    std::map<std::pair<int32_t, int32_t>, int32_t> ints_;
};

class ObjectRegistry {
public:
    static ObjectRegistry& Instance();

    KivHandle Add(std::unique_ptr<HostObject> object);
    HostObject* Find(KivHandle handle);
    template <class T>
    T* Find(KivHandle handle) {
        return dynamic_cast<T*>(Find(handle));
    }
    bool Delete(KivHandle handle);
    // False for a handle that is no object here.
    bool Command(KivHandle handle, int32_t command) {
        HostObject* object = Find(handle);
        return object != nullptr && object->Command(command);
    }
    bool SetInt(KivHandle handle, int32_t id, int32_t property, int32_t value) {
        HostObject* object = Find(handle);
        return object != nullptr && object->SetInt(id, property, value);
    }
    std::size_t LiveCount() const { return objects_.size(); }

private:
    std::map<KivHandle, std::unique_ptr<HostObject>> objects_;
    // A range of its own, apart from blocks, the root system and setup windows (ServicesForms.h), so
    // that one handle is never taken for another.
    KivHandle next_ = 0x40000001;
};

}  // namespace host
