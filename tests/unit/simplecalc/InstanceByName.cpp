// Compiled, not run: an instance whose variables and argument record do not match one to one must
// not compile. CASE selects the instance; the build line is the test (see CMakeLists.txt).
#include "models/shared/CalculatorInstance.h"

namespace {

double Function(const double*) {
    return 0.0;
}

// One shared variable, then the function's variables.
#if CASE == 0  // the record in another order than the variables: fine, slots are found by name
constexpr const char* Variables[] = {"Start", "a", "b"};
constexpr const char* Arguments[] = {"b", "a"};
#elif CASE == 1  // a variable that names no slot
constexpr const char* Variables[] = {"Start", "a", "b"};
constexpr const char* Arguments[] = {"a", "c"};
#elif CASE == 2  // a slot that no variable feeds
constexpr const char* Variables[] = {"Start", "a", "b"};
constexpr const char* Arguments[] = {"a", "b", "c"};
#elif CASE == 3  // two variables feeding one slot
constexpr const char* Variables[] = {"Start", "a", "a"};
constexpr const char* Arguments[] = {"a", "b"};
#endif

constexpr CalculatorInstance Instance =
    MakeCalculatorInstance<1>("{SDD}", Variables, nullptr, Arguments, "m.mdl", "", "", "", &Function);
static_assert(Instance.parameterSlot[0] == 1 && Instance.parameterSlot[1] == 0);

}  // namespace
