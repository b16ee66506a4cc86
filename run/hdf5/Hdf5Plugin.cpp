#include "Hdf5Image.h"

#include <hdf5.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// A file whose write failed (a full disk) cannot be closed cleanly, and HDF5's own clean-up at exit
// would crash on it; the system frees what is left of it when the process ends.
[[maybe_unused]] const herr_t NoCleanUpAtExit = H5dont_atexit();

// An HDF5 handle closed on every way out.
class THandle {
public:
    THandle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~THandle() {
        if (id_ >= 0)
            close_(id_);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    hid_t operator*() const { return id_; }
    bool Valid() const { return id_ >= 0; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// HDF5 keeps the system's reason for a failed read or write ("errno = 28, ...") in its error
// stack; the program tells that reason, as it does for its other files.
herr_t FindErrno(unsigned /*n*/, const H5E_error2_t* entry, void* out) {
    auto& number = *static_cast<int*>(out);
    const char* at = entry->desc != nullptr ? std::strstr(entry->desc, "errno = ") : nullptr;
    if (at != nullptr && number == 0)
        number = std::atoi(at + 8);
    return 0;
}

void Check(herr_t status, const std::string& what) {
    if (status >= 0)
        return;
    int number = 0;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, FindErrno, &number);
    if (number > 0)
        throw std::runtime_error(std::strerror(number));
    throw std::runtime_error("the HDF5 library could not " + what);
}

hid_t NativeType(THdf5Dataset::TType type) {
    switch (type) {
    case THdf5Dataset::TType::UInt8:
        return H5T_NATIVE_UINT8;
    case THdf5Dataset::TType::Int32:
        return H5T_NATIVE_INT32;
    case THdf5Dataset::TType::Int64:
        return H5T_NATIVE_INT64;
    case THdf5Dataset::TType::LongDouble:
        return H5T_NATIVE_LDOUBLE;
    default:
        return H5T_NATIVE_DOUBLE;
    }
}

std::size_t ElementSize(THdf5Dataset::TType type) {
    return H5Tget_size(NativeType(type));
}

void WriteText(hid_t at, const std::string& name, const std::string& text) {
    const THandle type(H5Tcopy(H5T_C_S1), H5Tclose);
    // Variable-length UTF-8, which h5py reads back as str, not bytes.
    Check(H5Tset_size(*type, H5T_VARIABLE), "size a text");
    Check(H5Tset_cset(*type, H5T_CSET_UTF8), "mark a text as UTF-8");
    const THandle space(H5Screate(H5S_SCALAR), H5Sclose);
    const THandle attribute(H5Acreate2(at, name.c_str(), *type, *space, H5P_DEFAULT, H5P_DEFAULT),
                            H5Aclose);
    Check(attribute.Valid() ? 0 : -1, "make the attribute " + name);
    const char* const characters = text.c_str();
    Check(H5Awrite(*attribute, *type, &characters), "write " + name);
}

void WriteNumber(hid_t at, const std::string& name, std::int64_t value) {
    const THandle space(H5Screate(H5S_SCALAR), H5Sclose);
    const THandle attribute(
        H5Acreate2(at, name.c_str(), H5T_NATIVE_INT64, *space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    Check(attribute.Valid() ? 0 : -1, "make the attribute " + name);
    Check(H5Awrite(*attribute, H5T_NATIVE_INT64, &value), "write " + name);
}

// The dataset's elements a piece at a time: whole rows of its last dimension within one index of
// the dimensions before (a layer), so that each piece is one hyperslab and one range of Fill.
void WritePieces(hid_t data, hid_t type, const THdf5Dataset& set) {
    const std::size_t rank = set.Dims.size();
    const std::uint64_t inner = rank >= 2 ? set.Dims[rank - 1] : 1;
    const std::uint64_t rows = rank >= 2 ? set.Dims[rank - 2] : set.Dims[0];
    std::uint64_t layers = 1;
    for (std::size_t k = 0; k + 2 < rank; ++k)
        layers *= set.Dims[k];
    const std::uint64_t rowBytes = inner * ElementSize(set.Type);
    const std::uint64_t pieceRows =
        std::min(rows, std::max<std::uint64_t>(1, Hdf5PieceBytes / rowBytes));
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(pieceRows * rowBytes));
    const THandle file(H5Dget_space(data), H5Sclose);
    Check(file.Valid() ? 0 : -1, "select in " + set.Name);
    std::vector<hsize_t> start(rank, 0);
    std::vector<hsize_t> count(rank, 1);
    for (std::uint64_t layer = 0; layer < layers; ++layer) {
        // The layer's index in the dimensions before the last two, last fastest.
        std::uint64_t rest = layer;
        for (std::size_t k = rank >= 2 ? rank - 2 : 0; k-- > 0;) {
            start[k] = rest % set.Dims[k];
            rest /= set.Dims[k];
        }
        for (std::uint64_t row = 0; row < rows; row += pieceRows) {
            const std::uint64_t n = std::min(pieceRows, rows - row);
            if (rank >= 2) {
                start[rank - 2] = row;
                count[rank - 2] = n;
                count[rank - 1] = inner;
            } else {
                start[0] = row;
                count[0] = n;
            }
            set.Fill((layer * rows + row) * inner, n * inner, piece.data());
            const hsize_t elements = n * inner;
            const THandle memory(H5Screate_simple(1, &elements, nullptr), H5Sclose);
            Check(memory.Valid() ? 0 : -1, "select in " + set.Name);
            Check(H5Sselect_hyperslab(*file, H5S_SELECT_SET, start.data(), nullptr, count.data(),
                                      nullptr),
                  "select in " + set.Name);
            Check(H5Dwrite(data, type, *memory, *file, H5P_DEFAULT, piece.data()),
                  "write " + set.Name);
        }
    }
}

void WriteDataset(hid_t file, const THdf5Dataset& set) {
    std::vector<hsize_t> dims(set.Dims.begin(), set.Dims.end());
    const THandle space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr),
                        H5Sclose);
    const hid_t type = NativeType(set.Type);
    // No times in the object's header: the same state gives the same bytes in any second.
    const THandle creation(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    Check(H5Pset_obj_track_times(*creation, false), "leave times out");
    const THandle data(
        H5Dcreate2(file, set.Name.c_str(), type, *space, H5P_DEFAULT, *creation, H5P_DEFAULT),
        H5Dclose);
    Check(data.Valid() ? 0 : -1, "make the dataset " + set.Name);
    std::uint64_t count = 1;
    for (const std::uint64_t side : set.Dims)
        count *= side;
    // An empty dataset is written as one, so that its header is the same as ever.
    if (count == 0)
        Check(H5Dwrite(*data, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, nullptr), "write " + set.Name);
    else
        WritePieces(*data, type, set);
}

void Write(const THdf5Image& image, const char* path) {
    const THandle creation(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
    Check(H5Pset_obj_track_times(*creation, false), "leave times out");
    const hid_t file = H5Fcreate(path, H5F_ACC_TRUNC, *creation, H5P_DEFAULT);
    Check(file >= 0 ? 0 : -1, "make a file");
    try {
        for (const auto& [name, text] : image.Texts)
            WriteText(file, name, text);
        for (const auto& [name, value] : image.Numbers)
            WriteNumber(file, name, value);
        for (const THdf5Dataset& set : image.Datasets)
            WriteDataset(file, set);
        Check(H5Fflush(file, H5F_SCOPE_GLOBAL), "finish the file");
    } catch (...) {
        H5Fclose(file);
        throw;
    }
    // Closing writes what the library still holds.
    Check(H5Fclose(file), "finish the file");
}

herr_t ReadAttribute(hid_t at, const char* name, const H5A_info_t* /*info*/, void* out) {
    auto& image = *static_cast<THdf5Image*>(out);
    const THandle attribute(H5Aopen(at, name, H5P_DEFAULT), H5Aclose);
    const THandle type(H5Aget_type(*attribute), H5Tclose);
    const H5T_class_t kind = H5Tget_class(*type);
    if (kind == H5T_STRING) {
        std::string value;
        if (H5Tis_variable_str(*type) > 0) {
            const THandle memory(H5Tcopy(H5T_C_S1), H5Tclose);
            H5Tset_size(*memory, H5T_VARIABLE);
            H5Tset_cset(*memory, H5Tget_cset(*type));
            char* text = nullptr;
            if (H5Aread(*attribute, *memory, &text) < 0)
                return -1;
            value = text != nullptr ? text : "";
            H5free_memory(text);
        } else {
            value.assign(H5Tget_size(*type), '\0');
            if (H5Aread(*attribute, *type, value.data()) < 0)
                return -1;
            value.resize(std::strlen(value.c_str()));
        }
        image.Texts.emplace_back(name, value);
    } else if (kind == H5T_INTEGER) {
        std::int64_t value = 0;
        if (H5Aread(*attribute, H5T_NATIVE_INT64, &value) < 0)
            return -1;
        image.Numbers.emplace_back(name, value);
    }
    return 0;
}

// The element type of a dataset's type, or nothing for one no state has.
bool TypeOf(hid_t type, THdf5Dataset::TType& found) {
    const std::size_t size = H5Tget_size(type);
    switch (H5Tget_class(type)) {
    case H5T_INTEGER:
        found = size == 1   ? THdf5Dataset::TType::UInt8
                : size <= 4 ? THdf5Dataset::TType::Int32
                            : THdf5Dataset::TType::Int64;
        return true;
    case H5T_FLOAT:
        found = size <= 8 ? THdf5Dataset::TType::Double : THdf5Dataset::TType::LongDouble;
        return true;
    default:
        return false;
    }
}

std::vector<std::uint64_t> DimsOf(hid_t data) {
    const THandle space(H5Dget_space(data), H5Sclose);
    const int rank = H5Sget_simple_extent_ndims(*space);
    std::vector<hsize_t> dims(static_cast<std::size_t>(std::max(rank, 0)));
    H5Sget_simple_extent_dims(*space, dims.data(), nullptr);
    return {dims.begin(), dims.end()};
}

herr_t ReadDataset(hid_t file, const char* name, const H5L_info_t* /*info*/, void* out) {
    auto& image = *static_cast<THdf5Image*>(out);
    const THandle data(H5Dopen2(file, name, H5P_DEFAULT), H5Dclose);
    if (!data.Valid())
        return 0; // a group or something else: no field
    const THandle type(H5Dget_type(*data), H5Tclose);
    THdf5Dataset set;
    set.Name = name;
    if (!TypeOf(*type, set.Type))
        return 0;
    set.Dims = DimsOf(*data);
    image.Datasets.push_back(std::move(set));
    return 0;
}

struct TOpenFile {
    hid_t File = -1;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool
FrostbloomHdf5Write(const THdf5Image& image, const char* path, std::string& error) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    try {
        Write(image, path);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

__attribute__((visibility("default"))) void* FrostbloomHdf5Open(const char* path, THdf5Image& image,
                                                                std::string& error) {
    // HDF5 prints its error stack by itself; the program says one line of its own instead.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    if (H5Fis_hdf5(path) <= 0) {
        error = "is not a state file (not HDF5)";
        return nullptr;
    }
    const hid_t file = H5Fopen(path, H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) {
        error = "cannot be opened as HDF5";
        return nullptr;
    }
    hsize_t at = 0;
    if (H5Aiterate2(file, H5_INDEX_NAME, H5_ITER_INC, &at, ReadAttribute, &image) < 0 ||
        H5Literate(file, H5_INDEX_NAME, H5_ITER_INC, nullptr, ReadDataset, &image) < 0) {
        H5Fclose(file);
        error = "has attributes or datasets that cannot be read";
        return nullptr;
    }
    return new TOpenFile{file};
}

__attribute__((visibility("default"))) bool
FrostbloomHdf5ReadData(void* opened, const THdf5Dataset& set, void* out, std::string& error) {
    const hid_t file = static_cast<TOpenFile*>(opened)->File;
    const THandle data(H5Dopen2(file, set.Name.c_str(), H5P_DEFAULT), H5Dclose);
    THdf5Dataset::TType found = THdf5Dataset::TType::Double;
    if (data.Valid()) {
        const THandle type(H5Dget_type(*data), H5Tclose);
        // What out was sized for must still be what the file holds.
        if (TypeOf(*type, found) && found == set.Type && DimsOf(*data) == set.Dims &&
            H5Dread(*data, NativeType(set.Type), H5S_ALL, H5S_ALL, H5P_DEFAULT, out) >= 0)
            return true;
    }
    error = "has a dataset " + set.Name + " that cannot be read";
    return false;
}

__attribute__((visibility("default"))) void FrostbloomHdf5Close(void* opened) {
    auto* file = static_cast<TOpenFile*>(opened);
    if (file != nullptr)
        H5Fclose(file->File);
    delete file;
}
}
