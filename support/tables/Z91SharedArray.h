// Small value handles for a vector and for a row-major matrix of doubles. A handle either looks
// through a view at doubles it does not own (most often a host matrix variable's elements) or
// shares a reference-counted storage with other handles. Copying a handle copies no doubles; a
// handle makes its data private (copy-on-write) only when it is about to be written, so a write
// never reaches viewed memory or another handle's data. Views, storages and their arrays live on
// the plug-in's heap; all handles of one storage are used from one thread.
#pragma once

#include <cstdint>
#include <new>

class BlockVariable;

// What an access outside a storage-backed or empty handle answers, one for each class, 0.0 at
// load. Nothing resets them: a value written outside the data is what later reads outside the
// data give, from any handle of that class.
extern double VectorDummy;
extern double MatrixDummy;

struct Z91_VectorView {
    double* data = nullptr;  // not owned
    int32_t count = 0;
    double fill = 0.0;  // what reads outside the window give

    // The elements of a host matrix variable of doubles (count = rows x cols); a variable that is
    // not one, or has no data, gives an empty view.
    void Attach(BlockVariable& accessor, double fillValue);
    int64_t Cells() const { return count; }
};

struct Z91_MatrixView {
    double* data = nullptr;  // not owned, row-major
    int32_t rows = 0;
    int32_t cols = 0;
    double fill = 0.0;

    void Attach(BlockVariable& accessor, double fillValue);
    int64_t Cells() const { return static_cast<int64_t>(rows) * cols; }
};

class Z91_VectorStorage {
public:
    Z91_VectorStorage() = default;
    Z91_VectorStorage(const Z91_VectorStorage&) = delete;
    Z91_VectorStorage& operator=(const Z91_VectorStorage&) = delete;
    ~Z91_VectorStorage() { Clear(); }

    void Clear();
    // n <= 0 empties; a shorter n keeps the array; a longer one takes a fresh array, with the old
    // elements in front when keep is set and `fill` after them when fillNew is set. False, with the
    // storage unchanged, when the heap has no room.
    bool Resize(int32_t n, int32_t keep, int32_t fillNew);
    // Selection sort in place; non-zero ascending, zero descending.
    void Sort(int32_t ascending);
    void CopyFrom(const Z91_VectorStorage& other);
    // Takes the size and the doubles of a view (none when it has no data).
    void CopyFrom(const Z91_VectorView& view);
    int64_t Cells() const { return count; }

    double* data = nullptr;
    int32_t count = 0;
    int32_t refs = 0;
    double fill = 0.0;
};

// One row of a matrix storage: {null, -1} for a row outside it.
struct Z91_MatrixRow {
    double* row = nullptr;
    int32_t cols = -1;
};

class Z91_MatrixStorage {
public:
    Z91_MatrixStorage() = default;
    Z91_MatrixStorage(const Z91_MatrixStorage&) = delete;
    Z91_MatrixStorage& operator=(const Z91_MatrixStorage&) = delete;
    ~Z91_MatrixStorage() { Clear(); }

    void Clear();
    // Always a fresh array. With keep and an old array, each kept row keeps its leading elements
    // (the rest of the row takes `fill` when fillNew is set) and every new row takes `fill`;
    // otherwise all elements take `fill` when fillNew is set. A size without elements, or one
    // negative count, empties. False, with the storage unchanged, for two negative counts or when
    // the heap has no room.
    bool Resize(int32_t newRows, int32_t newCols, int32_t keep, int32_t fillNew);
    void SortColumnsByRow(int32_t row, int32_t ascending);
    void SortRowsByColumn(int32_t col, int32_t ascending);
    void CopyFrom(const Z91_MatrixStorage& other);
    void CopyFrom(const Z91_MatrixView& view);
    Z91_MatrixRow Row(int32_t r) const;
    int64_t Cells() const { return static_cast<int64_t>(rows) * cols; }

    double* data = nullptr;
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t refs = 0;
    double fill = 0.0;
};

// What a vector and a matrix handle have in common: holding a view or a share of a storage, and
// making the data private before a write.
template <class View, class Storage>
class Z91_SharedHandle {
public:
    Z91_SharedHandle() = default;
    Z91_SharedHandle(const Z91_SharedHandle& other) { Assign(other); }
    Z91_SharedHandle& operator=(const Z91_SharedHandle& other) {
        if (&other != this) Assign(other);
        return *this;
    }
    ~Z91_SharedHandle() { Release(); }

    void Release() {
        delete view;
        view = nullptr;
        Drop(storage);
        storage = nullptr;
    }

    // A view record of its own that looks where other looks; null empties the handle.
    void AssignView(const View* other) {
        if (other == view && other != nullptr) return;
        View copy;
        if (other != nullptr) copy = *other;
        Release();
        if (other != nullptr) view = new (std::nothrow) View(copy);
    }

    void ShareStorage(Storage* other) {
        if (other == nullptr) {
            Release();
            return;
        }
        if (other == storage) return;
        delete view;
        view = nullptr;
        ++other->refs;
        Drop(storage);
        storage = other;
    }

    // Both handles then look at the same foreign doubles, or share one storage.
    void Assign(const Z91_SharedHandle& other) {
        if (&other == this) return;
        if (other.view != nullptr)
            AssignView(other.view);
        else
            ShareStorage(other.storage);
    }

    // Copy-on-write: afterwards the handle holds a storage of its own, or nothing.
    void MakeUnique() {
        if (view != nullptr) {
            Drop(storage);
            storage = nullptr;
            Storage* own = new (std::nothrow) Storage;
            if (own != nullptr) {
                own->refs = 1;
                own->CopyFrom(*view);
            }
            // Without a storage record the handle empties: writes must never reach the view.
            delete view;
            view = nullptr;
            storage = own;
        } else if (storage != nullptr && storage->refs > 1) {
            Storage* own = new (std::nothrow) Storage;
            if (own != nullptr) {
                own->CopyFrom(*storage);
                own->refs = 1;
            }
            Drop(storage);
            storage = own;
        }
    }

    // The first element, for reading; null when empty.
    double* Data() const {
        if (view != nullptr) return view->data;
        return storage != nullptr ? storage->data : nullptr;
    }

    View* view = nullptr;
    Storage* storage = nullptr;

protected:
    // The handle's private storage, created when it has none; null when the heap has no room.
    Storage* PrivateStorage() {
        MakeUnique();
        if (storage == nullptr) {
            storage = new (std::nothrow) Storage;
            if (storage != nullptr) storage->refs = 1;
        }
        return storage;
    }

    // Whether the handle's doubles lie in host memory that a resize of a host variable may move.
    bool LooksAtForeignData() const { return view != nullptr; }

private:
    static void Drop(Storage* s) {
        if (s == nullptr) return;
        if (--s->refs <= 0) delete s;
    }
};

class Z91_Vector : public Z91_SharedHandle<Z91_VectorView, Z91_VectorStorage> {
public:
    void SetView(double* data, int32_t count, double fill);
    void AttachVariable(BlockVariable& accessor, double fill);
    // The element, or the view's fill / VectorDummy outside the data.
    double* ElementPointer(int32_t index) const;
    int32_t Count() const;
    bool IsEmpty() const { return Count() == 0; }
    // Grows the vector (keeping it, new elements `fill`, 0.0) so that index exists.
    void EnsureIndex(int32_t index);
    bool Resize(int32_t n, int32_t keep, int32_t fill);
    void Sort(int32_t ascending);
    // Makes the host variable one row of Count() doubles (0 x 0 when empty); a variable that is
    // not a matrix of doubles is left alone.
    void StoreToVariable(BlockVariable& accessor) const;
};

class Z91_Matrix : public Z91_SharedHandle<Z91_MatrixView, Z91_MatrixStorage> {
public:
    void SetView(double* data, int32_t rows, int32_t cols, double fill);
    void AttachVariable(BlockVariable& accessor, double fill);
    double* ElementPointer(int32_t row, int32_t col) const;
    int32_t Rows() const;
    int32_t Cols() const;
    bool Resize(int32_t rows, int32_t cols, int32_t keep, int32_t fill);
    void SortColumnsByRow(int32_t row, int32_t ascending);
    void SortRowsByColumn(int32_t col, int32_t ascending);
    // Makes the host variable Rows() x Cols() (0 x 0 when either is 0).
    void StoreToVariable(BlockVariable& accessor) const;
};

// Read and write access to one element. Reading never copies; a write reference first makes the
// vector private and, with grow, extends it to index + 1.
struct Z91_VectorElement {
    double Get() const;
    double& Ref();

    Z91_Vector* vector = nullptr;
    int32_t index = 0;
    int32_t grow = 0;
};

// The matrix never grows through its element proxy.
struct Z91_MatrixElement {
    double Get() const;
    double& Ref();

    Z91_Matrix* matrix = nullptr;
    int32_t row = 0;
    int32_t col = 0;
};
