/*
 * Implements element access, resizing, sorting and copying for the vector and matrix handles, and
 * moves their doubles to and from host matrix variables. Reads go straight through ElementPointer
 * to the view or the storage, while resizes, sorts and element writes first make the handle's
 * storage private and only then touch it. Host data comes in by attaching a view to a variable's
 * elements and goes out through StoreDoubles, which resizes the variable before it copies. Array
 * and record allocations made here report a full heap as null, so callers see false, an empty
 * handle or unchanged data instead of an exception.
 */
#include "support/tables/Z91SharedArray.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "framework/BlockVariables.h"
#include "framework/ServiceTable.h"
#include "support/tables/HostArrays.h"
#include "support/tables/Z91MatrixSort.h"

double VectorDummy = 0.0;
double MatrixDummy = 0.0;

namespace {

// A heap array of n doubles (n > 0), or null when the heap has no room or n doubles do not fit
// the address space. Zeroed, so that elements a resize neither copies nor fills hold no stale heap.
double* NewDoubles(int64_t n) {
    if (!AddressableCount(n, sizeof(double))) return nullptr;
    return new (std::nothrow) double[static_cast<std::size_t>(n)]();
}

void CopyDoubles(double* to, const double* from, int64_t n) {
    // The test keeps memcpy away from the null pointers that empty arrays have, and a negative n
    // from turning into a huge unsigned size.
    if (n > 0) std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(double));
}

// The elements of a host matrix variable of doubles, with its counts; null for anything else.
double* VariableElements(BlockVariable& accessor, int32_t& rows, int32_t& cols) {
    // Cleared before the first check, so that a variable rejected below leaves the caller with 0 x
    // 0 and not with old counts.
    rows = cols = 0;
    void* address = accessor.GetValueAddress();
    if (!IsDoubleMatrix(address)) return nullptr;
    VarArrayBlock* block = MatrixBlockAt(address);
    if (block == nullptr || block->rows < 0 || block->cols < 0) return nullptr;
    rows = block->rows;
    cols = block->cols;
    return MatrixElementsOf(block);
}

// Writes n doubles into a host variable resized to rows x cols. The source may lie inside the
// very variable (a handle that views it), and the resize may move or overwrite those elements:
// such a source is copied aside first.
void StoreDoubles(BlockVariable& accessor, const double* source, bool foreign, int32_t rows, int32_t cols) {
    void* address = accessor.GetValueAddress();
    if (!IsDoubleMatrix(address)) return;
    const int64_t n = static_cast<int64_t>(rows) * cols;
    // An empty source still changes the variable: it becomes 0 x 0 and does not keep its former
    // contents.
    if (n <= 0 || source == nullptr) {
        KIV(kivResizeVarArray)(address, 0, 0, 0, nullptr);
        return;
    }
    std::unique_ptr<double[]> aside;
    // Doubles in a handle's own storage are not host memory, so only a view pays for this extra
    // copy. If the copy cannot be made, the variable is left as it was, because the resize has not
    // happened yet.
    if (foreign) {
        aside.reset(NewDoubles(n));
        if (aside == nullptr) return;
        CopyDoubles(aside.get(), source, n);
        source = aside.get();
    }
    double* elements = ResizeDoubleMatrix(address, rows, cols);
    if (elements != nullptr) CopyDoubles(elements, source, n);
}

}  // namespace

// --- views --------------------------------------------------------------------------------------

void Z91_VectorView::Attach(BlockVariable& accessor, double fillValue) {
    fill = fillValue;
    int32_t rows = 0;
    int32_t cols = 0;
    data = VariableElements(accessor, rows, cols);
    const int64_t n = static_cast<int64_t>(rows) * cols;
    // A vector counts in 32 bits, but the product of two host counts may not fit. A 50000 x 50000
    // variable has 2,500,000,000 elements, above 2,147,483,647, and so gives an empty view.
    if (n > INT32_MAX) data = nullptr;
    count = data != nullptr ? static_cast<int32_t>(n) : 0;
}

void Z91_MatrixView::Attach(BlockVariable& accessor, double fillValue) {
    fill = fillValue;
    data = VariableElements(accessor, rows, cols);
}

// --- storages -----------------------------------------------------------------------------------

void Z91_VectorStorage::Clear() {
    delete[] data;
    data = nullptr;
    count = 0;
}

bool Z91_VectorStorage::Resize(int32_t n, int32_t keep, int32_t fillNew) {
    if (n <= 0) {
        Clear();
        return true;
    }
    // Shrinking only lowers count; the larger size of the array is not remembered. Going from 5
    // elements to 3 and back to 5 therefore takes a fresh array, and the old elements 3 and 4 do
    // not come back.
    if (n < count) {
        count = n;
        if (fillNew != 0 && keep == 0) std::fill(data, data + n, fill);
        return true;
    }
    double* grown = NewDoubles(n);
    if (grown == nullptr) return false;
    const int32_t kept = keep != 0 && data != nullptr ? count : 0;
    CopyDoubles(grown, data, kept);
    if (fillNew != 0) std::fill(grown + count, grown + n, fill);
    // The old array goes only after the new one exists and the kept elements are copied, which is
    // what leaves the storage unchanged on failure. Element pointers taken earlier are invalid
    // from here on.
    delete[] data;
    data = grown;
    count = n;
    return true;
}

void Z91_VectorStorage::Sort(int32_t ascending) {
    // A vector is the one row of a 1 x count matrix, sorted without the walk that checks the order.
    z91sort::SortLines(data, 1, count, 0,
                       z91sort::LineSort{.columns = true, .ascending = ascending != 0, .walkFirst = false});
}

// Copies the fill and the doubles but leaves refs alone, since refs counts the handles that hold
// this storage and not its contents.
void Z91_VectorStorage::CopyFrom(const Z91_VectorStorage& other) {
    if (&other == this) return;
    fill = other.fill;
    if (other.data == nullptr || other.count <= 0) {
        Clear();
        return;
    }
    if (Resize(other.count, 0, 0)) CopyDoubles(data, other.data, other.count);
}

// The view's fill is not taken over. Once a handle has turned its view into a storage, a read
// outside the data gives VectorDummy, and elements added later get the storage's own fill.
void Z91_VectorStorage::CopyFrom(const Z91_VectorView& view) {
    const int32_t n = view.data != nullptr ? std::max(view.count, 0) : 0;
    if (Resize(n, 0, 0)) CopyDoubles(data, view.data, n);
}

void Z91_MatrixStorage::Clear() {
    delete[] data;
    data = nullptr;
    rows = cols = 0;
}

bool Z91_MatrixStorage::Resize(int32_t newRows, int32_t newCols, int32_t keep, int32_t fillNew) {
    // Widened before multiplying, so that large counts cannot overflow 32 bits.
    const int64_t cells = static_cast<int64_t>(newRows) * newCols;
    // Two negative counts give a positive product, but no matrix has a negative shape.
    if (newRows < 0 && newCols < 0) return false;
    if (cells <= 0) {
        Clear();
        return true;
    }
    double* fresh = NewDoubles(cells);
    if (fresh == nullptr) return false;
    const auto width = static_cast<std::size_t>(newCols);
    if (keep != 0 && data != nullptr) {
        const int32_t keptRows = std::min(rows, newRows);
        const int32_t keptCols = std::min(cols, newCols);
        // Copied row by row because the old and new row widths may differ. Going from 2 x 3 to 3 x
        // 2, old row 1 starts at offset 3 and lands at offset 2, each row loses its third element,
        // and row 2 is new.
        for (int32_t r = 0; r < keptRows; ++r) {
            double* to = fresh + static_cast<std::size_t>(r) * width;
            CopyDoubles(to, data + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols), keptCols);
            if (fillNew != 0) std::fill(to + keptCols, to + newCols, fill);
        }
        // Rows the old matrix did not have take the fill whether or not it was asked for.
        std::fill(fresh + static_cast<std::size_t>(keptRows) * width, fresh + static_cast<std::size_t>(cells), fill);
    } else if (fillNew != 0) {
        std::fill(fresh, fresh + static_cast<std::size_t>(cells), fill);
    }
    delete[] data;
    data = fresh;
    rows = newRows;
    cols = newCols;
    return true;
}

void Z91_MatrixStorage::SortColumnsByRow(int32_t row, int32_t ascending) {
    if (row >= 0 && data != nullptr) Z91_SortColumnsByRow(data, rows, cols, row, ascending);
}

void Z91_MatrixStorage::SortRowsByColumn(int32_t col, int32_t ascending) {
    if (col >= 0 && data != nullptr) Z91_SortRowsByColumn(data, rows, cols, col, ascending);
}

void Z91_MatrixStorage::CopyFrom(const Z91_MatrixStorage& other) {
    if (&other == this) return;
    fill = other.fill;
    if (other.data == nullptr) {
        Clear();
        return;
    }
    if (Resize(other.rows, other.cols, 0, 0)) CopyDoubles(data, other.data, Cells());
}

void Z91_MatrixStorage::CopyFrom(const Z91_MatrixView& view) {
    // Negative counts have to be caught here: Resize refuses two of them and would leave the
    // previous matrix in place.
    if (view.data == nullptr || view.rows < 0 || view.cols < 0) {
        Clear();
        return;
    }
    if (Resize(view.rows, view.cols, 0, 0)) CopyDoubles(data, view.data, Cells());
}

// The pointer is borrowed and lasts until the storage is resized or cleared. It bypasses
// copy-on-write, so a write through it shows in every handle that shares this storage.
Z91_MatrixRow Z91_MatrixStorage::Row(int32_t r) const {
    if (r < 0 || r >= rows || data == nullptr) return {};
    return {data + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols), cols};
}

// --- vector -------------------------------------------------------------------------------------

void Z91_Vector::SetView(double* data, int32_t count, double fill) {
    Release();
    view = new (std::nothrow) Z91_VectorView;
    if (view == nullptr) return;
    // A negative count is no window at all.
    view->data = count > 0 ? data : nullptr;
    view->count = view->data != nullptr ? count : 0;
    view->fill = fill;
}

// The view records the address and the count of this moment. After the variable is resized it has
// to be attached again.
void Z91_Vector::AttachVariable(BlockVariable& accessor, double fill) {
    Release();
    view = new (std::nothrow) Z91_VectorView;
    if (view != nullptr) view->Attach(accessor, fill);
}

// Never null, so callers dereference the result unchecked. It does not make the data private:
// whoever writes through it must call MakeUnique first, as Ref does.
double* Z91_Vector::ElementPointer(int32_t index) const {
    if (view != nullptr) {
        if (view->data != nullptr && index >= 0 && index < view->count) return view->data + index;
        return &view->fill;
    }
    if (storage != nullptr && storage->data != nullptr && index >= 0 && index < storage->count)
        return storage->data + index;
    return &VectorDummy;
}

int32_t Z91_Vector::Count() const {
    if (view != nullptr) return view->count;
    return storage != nullptr ? storage->count : 0;
}

void Z91_Vector::EnsureIndex(int32_t index) {
    // INT32_MAX is excluded because index + 1 would overflow. With 3 elements, index 5 resizes to
    // 6 and elements 3 to 5 take the fill; a negative or existing index changes nothing.
    if (index >= 0 && index >= Count() && index < INT32_MAX) Resize(index + 1, 1, 1);
}

bool Z91_Vector::Resize(int32_t n, int32_t keep, int32_t fill) {
    // Needed even for shrinking, which changes count in place and would otherwise shorten every
    // handle sharing the storage.
    Z91_VectorStorage* own = PrivateStorage();
    return own != nullptr && own->Resize(n, keep, fill);
}

void Z91_Vector::Sort(int32_t ascending) {
    if (IsEmpty()) return;
    MakeUnique();
    // MakeUnique leaves no storage when the heap has no room for the record, hence the second
    // check after IsEmpty.
    if (storage != nullptr) storage->Sort(ascending);
}

void Z91_Vector::StoreToVariable(BlockVariable& accessor) const {
    StoreDoubles(accessor, Data(), LooksAtForeignData(), Count() > 0 ? 1 : 0, Count());
}

// --- matrix -------------------------------------------------------------------------------------

void Z91_Matrix::SetView(double* data, int32_t rows, int32_t cols, double fill) {
    Release();
    view = new (std::nothrow) Z91_MatrixView;
    if (view == nullptr) return;
    // All three hold or the view is wholly empty, so a view set here never has counts without
    // data.
    const bool window = data != nullptr && rows > 0 && cols > 0;
    view->data = window ? data : nullptr;
    view->rows = window ? rows : 0;
    view->cols = window ? cols : 0;
    view->fill = fill;
}

void Z91_Matrix::AttachVariable(BlockVariable& accessor, double fill) {
    Release();
    view = new (std::nothrow) Z91_MatrixView;
    if (view != nullptr) view->Attach(accessor, fill);
}

double* Z91_Matrix::ElementPointer(int32_t row, int32_t col) const {
    // Row and column are checked separately, not just the final offset. In a 2 x 3 matrix (1, 2)
    // is offset 5, while (0, 3) counts as outside although offset 3 exists as the start of row 1.
    auto inside = [&](const double* data, int32_t rows, int32_t cols) {
        return data != nullptr && row >= 0 && row < rows && col >= 0 && col < cols;
    };
    auto at = [&](double* data, int32_t cols) {
        return data + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(col);
    };
    if (view != nullptr) return inside(view->data, view->rows, view->cols) ? at(view->data, view->cols) : &view->fill;
    if (storage != nullptr && inside(storage->data, storage->rows, storage->cols))
        return at(storage->data, storage->cols);
    return &MatrixDummy;
}

int32_t Z91_Matrix::Rows() const {
    if (view != nullptr) return view->rows;
    return storage != nullptr ? storage->rows : 0;
}

int32_t Z91_Matrix::Cols() const {
    if (view != nullptr) return view->cols;
    return storage != nullptr ? storage->cols : 0;
}

bool Z91_Matrix::Resize(int32_t rows, int32_t cols, int32_t keep, int32_t fill) {
    Z91_MatrixStorage* own = PrivateStorage();
    return own != nullptr && own->Resize(rows, cols, keep, fill);
}

void Z91_Matrix::SortColumnsByRow(int32_t row, int32_t ascending) {
    // Checked before MakeUnique, so that an empty matrix is not given a storage merely to be
    // sorted.
    if (Rows() == 0 || Cols() == 0) return;
    MakeUnique();
    if (storage != nullptr) storage->SortColumnsByRow(row, ascending);
}

void Z91_Matrix::SortRowsByColumn(int32_t col, int32_t ascending) {
    if (Rows() == 0 || Cols() == 0) return;
    MakeUnique();
    if (storage != nullptr) storage->SortRowsByColumn(col, ascending);
}

void Z91_Matrix::StoreToVariable(BlockVariable& accessor) const {
    StoreDoubles(accessor, Data(), LooksAtForeignData(), Rows(), Cols());
}

// --- element proxies ----------------------------------------------------------------------------

double Z91_VectorElement::Get() const {
    return vector != nullptr ? *vector->ElementPointer(index) : 0.0;
}

// The pointer is taken last because both MakeUnique and EnsureIndex may replace the array. Use the
// reference at once: after a later resize it dangles, and after the handle is copied a write
// through it reaches the copy too. Without grow, an index outside the data yields VectorDummy.
double& Z91_VectorElement::Ref() {
    if (vector == nullptr) return VectorDummy;
    vector->MakeUnique();
    if (grow != 0) vector->EnsureIndex(index);
    return *vector->ElementPointer(index);
}

double Z91_MatrixElement::Get() const {
    return matrix != nullptr ? *matrix->ElementPointer(row, col) : 0.0;
}

double& Z91_MatrixElement::Ref() {
    if (matrix == nullptr) return MatrixDummy;
    // Afterwards the handle has no view, so a position outside the matrix yields MatrixDummy and
    // never a view's fill.
    matrix->MakeUnique();
    return *matrix->ElementPointer(row, col);
}
