// A block of a plug-in in the test's host, read and written by variable name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "tests/HostFixture.h"

// A matrix's size and elements, row by row.
struct Matrix {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<double> cells;

    bool operator==(const Matrix&) const = default;
};

// A matrix from its rows: Rows({{1, 2}, {3, 4}}).
Matrix Rows(std::initializer_list<std::initializer_list<double>> rows);
// A matrix with no elements but a shape, like 0 x 2 or 3 x 0.
Matrix Shape(int32_t rows, int32_t cols);
void PrintTo(const Matrix& m, std::ostream* os);

// How a block is made: as the host makes one (initialisation, variable check, link scan), or with
// its initialisation only, as a host may leave it before any other event.
enum class Creation { Checked, InitialisationOnly };

class ModelBlock {
public:
    explicit ModelBlock(const std::string& plugin, const std::string& name = "block",
                        Creation creation = Creation::Checked);

    host::HostBlock& Block() const { return *block_; }
    int Offset(const std::string& variable) const;

    // Scalars of every type pass as doubles (integer, signal and logical values are exact in a
    // double); matrices of logicals pass their elements as doubles too.
    void Set(const std::string& variable, double value);
    double Get(const std::string& variable) const;
    void SetMatrix(const std::string& variable, const Matrix& value);
    // Nothing when the matrix has no data.
    std::optional<Matrix> GetMatrix(const std::string& variable) const;

    int32_t Step();
    // Every variable as text (doubles in hexadecimal, so that NaNs and signs compare exactly).
    std::vector<std::pair<std::string, std::string>> Snapshot() const;

private:
    host::HostBlock* block_ = nullptr;
};

class ModelTest : public HostFixture {};

// Runs body in a child process with the floating-point exceptions in `unmasked` enabled, the way
// a host may run, and returns the child's exit code; a trap kills the child and fails the test.
int RunWithExceptionsUnmasked(int unmasked, const std::function<int()>& body);

// Scalar values to apply before a step, by variable name.
using Inputs = std::vector<std::pair<std::string, double>>;
void Apply(ModelBlock& block, const Inputs& inputs);
