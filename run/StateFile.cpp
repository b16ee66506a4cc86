#include "StateFile.h"

#include "LibraryLoader.h"
#include "Quoted.h"
#include "StateFileParts.h"
#include "TemporaryFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace StateFileParts;

const THdf5Plugin& StateFileParts::Hdf5() {
    static const THdf5Plugin plugin = [] {
        const TLoadedLibrary library(
            {"state files", "libfrostbloom_hdf5.so", "frostbloom-run",
             PluginPlaces("libfrostbloom_hdf5.so", "lib/frostbloom", FROSTBLOOM_HDF5_PLUGIN)});
        THdf5Plugin found;
        library.Find(found.Write, "FrostbloomHdf5Write");
        library.Find(found.Open, "FrostbloomHdf5Open");
        library.Find(found.ReadData, "FrostbloomHdf5ReadData");
        library.Find(found.Close, "FrostbloomHdf5Close");
        return found;
    }();
    return plugin;
}

namespace {

// A dataset whose rows a crystal writes: pieces of whole rows, as the plugin asks for them.
THdf5Dataset
RowsDataset(const std::string& name, THdf5Dataset::TType type, std::vector<std::uint64_t> dims,
            std::function<void(std::int64_t first, std::int64_t count, void* out)> rows) {
    const std::uint64_t cols = dims.back();
    THdf5Dataset set{name, type, std::move(dims), {}};
    set.Fill = [cols, rows = std::move(rows)](std::uint64_t first, std::uint64_t count, void* out) {
        rows(static_cast<std::int64_t>(first / cols), static_cast<std::int64_t>(count / cols), out);
    };
    return set;
}

// A file for a state on its way to an output that cannot seek, in TMPDIR (or /tmp): named, as
// HDF5 opens files by name, and removed on every way out.
class TScratchFile {
public:
    TScratchFile() {
        const char* set = std::getenv("TMPDIR");
        const std::string dir = set != nullptr && *set != '\0' ? set : "/tmp";
        path_ = dir + "/.frostbloom-state-XXXXXX";
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            reason_ = "no temporary file for the state can be made in " + Quoted(dir) + " (" +
                      std::strerror(errno) + ")";
            return;
        }
        slot_ = TemporaryFiles::Keep(path_.c_str());
    }
    ~TScratchFile() {
        if (fd_ < 0)
            return;
        close(fd_);
        unlink(path_.c_str());
        TemporaryFiles::Forget(slot_);
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
    int fd_ = -1;
    int slot_ = -1;
};

// The scratch file's bytes into the output, a buffer at a time.
bool CopyInto(int fd, TOutputFile& file) {
    std::vector<char> buffer(std::size_t{1} << 16);
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return file.Fail(std::strerror(errno));
        if (got == 0)
            return true;
        if (!file.Write(buffer.data(), static_cast<std::size_t>(got)))
            return false;
        at += got;
    }
}

} // namespace

namespace StateFile {

bool Write(const TCrystal& crystal, const TCrystalSetup& setup,
           const std::vector<std::int64_t>& curve, TOutputFile& file) {
    const TModelDescription& model = *crystal.Model();
    THdf5Image image;
    image.Texts = {{"format", Format},
                   {"program", std::string("frostbloom ") + FROSTBLOOM_VERSION},
                   {"model", model.Name},
                   {"precision", PrecisionName(crystal.Precision())},
                   {"lattice", LatticeKindName(crystal.Lattice())}};
    for (std::size_t i = 0; i < model.Parameters.size(); ++i)
        image.Texts.emplace_back(model.Parameters[i].Name, setup.Values.at(i).Text);
    image.Numbers = {{"version", Version}, {"tick", crystal.Ticks()}};

    const std::vector<std::uint64_t> dims =
        FieldShape(crystal.Layers(), crystal.Rows(), crystal.Cols());
    // A model that writes its cells only whole gives them once, for every piece.
    std::vector<std::uint8_t> wholeCells;
    const auto cellRows = [&](std::int64_t first, std::int64_t count, void* out) {
        auto* cells = static_cast<std::uint8_t*>(out);
        if (crystal.WriteCellRows(first, count, cells))
            return;
        if (wholeCells.empty()) {
            wholeCells.resize(static_cast<std::size_t>(crystal.FieldRows()) *
                              static_cast<std::size_t>(crystal.Cols()));
            crystal.WriteCrystalCells(wholeCells.data());
        }
        const auto cols = static_cast<std::size_t>(crystal.Cols());
        std::memcpy(cells, wholeCells.data() + cols * static_cast<std::size_t>(first),
                    cols * static_cast<std::size_t>(count));
    };
    const auto fieldRows = [&crystal](TCrystalField field) {
        return [&crystal, field](std::int64_t first, std::int64_t count, void* out) {
            crystal.WriteRows(field, first, count, out);
        };
    };
    const THdf5Dataset::TType real = RealType(crystal.Precision());
    for (const std::string& name : model.Fields) {
        if (name == model.Views.Cells)
            image.Datasets.push_back(RowsDataset(name, THdf5Dataset::TType::UInt8, dims, cellRows));
        else if (name == model.Views.Values)
            image.Datasets.push_back(
                RowsDataset(name, real, dims, fieldRows(TCrystalField::Values)));
        else if (name == model.Views.Boundary)
            image.Datasets.push_back(
                RowsDataset(name, real, dims, fieldRows(TCrystalField::Boundary)));
        else if (name == model.Views.CrystalMass)
            image.Datasets.push_back(
                RowsDataset(name, real, dims, fieldRows(TCrystalField::CrystalMass)));
    }
    if (crystal.GreyData() != nullptr)
        image.Datasets.push_back(RowsDataset("greys", THdf5Dataset::TType::Int32, dims,
                                             fieldRows(TCrystalField::Greys)));
    THdf5Dataset curveSet{"curve", THdf5Dataset::TType::Int64, {curve.size()}, {}};
    curveSet.Fill = [&curve](std::uint64_t first, std::uint64_t count, void* out) {
        std::memcpy(out, curve.data() + first, count * sizeof(std::int64_t));
    };
    image.Datasets.push_back(std::move(curveSet));

    if (!file.Open())
        return false;
    std::string error;
    const std::string path = file.SeekablePath();
    if (!path.empty()) {
        if (!Hdf5().Write(image, path.c_str(), error))
            return file.Fail(error);
        return true;
    }
    const TScratchFile scratch;
    if (scratch.Descriptor() < 0)
        return file.Fail(scratch.Reason());
    if (!Hdf5().Write(image, scratch.Path().c_str(), error))
        return file.Fail(error);
    return CopyInto(scratch.Descriptor(), file);
}

} // namespace StateFile
