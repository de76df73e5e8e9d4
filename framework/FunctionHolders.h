// Holders of the ids of the five cross-block functions. A holder withdraws the provider
// registration or subscription it made whenever it is destroyed or given another id.
#pragma once

#include <cstdint>

#include "abi/CrossBlockFunctions.h"

class kivbcppFunction {
public:
    kivbcppFunction() = default;
    kivbcppFunction(const kivbcppFunction&) = delete;
    kivbcppFunction& operator=(const kivbcppFunction&) = delete;
    virtual ~kivbcppFunction();

    void ReleaseProvider();
    void ReleaseSubscription();
    void ReleaseAll();
    // Takes the id of a global holder for a per-block holder.
    void Assign(const kivbcppFunction& global);

    int32_t id = 0;
    int32_t providerState = 0;  // 0 new, 1 id assigned, 2 registered as provider
    int32_t subscribed = 0;
};

#define KIVBCPP_DECLARE_HOLDER(cls)            \
    class cls final : public kivbcppFunction { \
    public:                                    \
        ~cls() override;                       \
    };

KIVBCPP_DECLARE_HOLDER(kivbcppFunction0G)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction1G)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction2G)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction3G)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction4G)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction0L)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction1L)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction2L)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction3L)
KIVBCPP_DECLARE_HOLDER(kivbcppFunction4L)
#undef KIVBCPP_DECLARE_HOLDER

// The plug-in's global holders (calculator plug-ins): null before InitGlobalFunctions and after
// DestroyGlobalFunctions; entry n holds kivbcppFunction<n>G.
kivbcppFunction* GlobalFunction(int n);
void InitGlobalFunctions();
void DestroyGlobalFunctions();
