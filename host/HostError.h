#pragma once

#include <stdexcept>
#include <string>

namespace host {

// A request the host refuses (a bad file, an unknown name, an incompatible plug-in). Thrown only
// inside the host's own C++ interface, never across a service called by a plug-in.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
