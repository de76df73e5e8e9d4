// The host's records about a block's model, as the support library reads them: which model file
// the block uses, and the module texts that make up the command to rebuild the model. Only the
// fields named here are read; the rest belongs to the host.
#pragma once

#include <cstddef>
#include <cstdint>

// The most a model file may hold: a block reads its model file whole, and so do the tool that
// rewrites it and the host that builds the block's model from it. A model copy in a block's saved
// text is such a file, so no word of a saved text the host reads is longer.
inline constexpr std::size_t MaxModelFileBytes = std::size_t{16} << 20;

// Returned by kivcompGetBlockModelData(block).
struct BlockModelData {
    int32_t modelId;
    const char* modelFileName;  // as the host keeps it: path macros allowed, not expanded
    int32_t hostReserved[3];
    int32_t moduleId;  // for kivcompGetModelModuleData
};

// Returned by kivcompGetModelModuleData(moduleId); the rebuild command is the two texts joined by
// a line feed.
struct ModelModuleData {
    int32_t hostReserved[2];
    const char* firstText;
    const char* secondText;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(BlockModelData, modelId) == 0);
static_assert(offsetof(BlockModelData, modelFileName) == 4);
static_assert(offsetof(BlockModelData, moduleId) == 20);
static_assert(offsetof(ModelModuleData, firstText) == 8);
static_assert(offsetof(ModelModuleData, secondText) == 12);
#endif
