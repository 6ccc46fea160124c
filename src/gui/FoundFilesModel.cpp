/*
 * A two-column table model of found files whose rows point into byte blocks the model owns instead
 * of holding strings. AddRow copies each path and name through Keep, reusing the path's bytes when
 * the name is its tail, and a row keeps only pointers and sizes. AppendFound and AppendIndexed
 * wrap additions in insert notifications, Clear frees rows and blocks together inside a model
 * reset, and text is decoded from UTF-8 only when a view asks for it.
 */
#include "gui/FoundFilesModel.h"

#include "core/fileindex/FileIndex.h"

#include <QString>
#include <cstring>
#include <limits>

namespace zuzu::gui {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;

// A path longer than a view can hold in an int is not a file name; the
// table keeps what fits.
std::string_view Bounded(std::string_view s) {
    // Lengths are capped so they fit the 32-bit size fields of a row.
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max() / 2;
    return s.size() > kMax ? s.substr(0, kMax) : s;
}

} // namespace

TFoundFilesModel::TFoundFilesModel(QIcon icon, QObject* parent)
    : QAbstractTableModel(parent), icon_(std::move(icon)) {}

int TFoundFilesModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TFoundFilesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TFoundFilesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip shows the same text as the cell, so a cut-off path can be read in full.
        return index.column() == kNameColumn
                   ? QString::fromUtf8(r.Name, static_cast<qsizetype>(r.NameSize))
                   : QString::fromUtf8(r.Path, static_cast<qsizetype>(r.PathSize));
    case Qt::DecorationRole:
        return index.column() == kNameColumn ? QVariant(icon_) : QVariant();
    default:
        return {};
    }
}

QVariant TFoundFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case kNameColumn:
        return tr("名称");
    case kPathColumn:
        return tr("路径");
    default:
        return {};
    }
}

const char* TFoundFilesModel::Keep(std::string_view bytes) {
    if (bytes.empty()) {
        // Empty text gets a static empty string and uses no block space.
        return "";
    }
    if (bytes.size() > blockFree_) {
        // A long path gets a block of its own; the current block keeps its
        // free space for the next rows.
        if (bytes.size() > kBlockBytes / 4) {
            // A path over a quarter block (65536 bytes) gets a block of exactly its size;
            // blockNext_ and blockFree_ stay on the current block.
            blocks_.push_back(std::make_unique<char[]>(bytes.size()));
            std::memcpy(blocks_.back().get(), bytes.data(), bytes.size());
            return blocks_.back().get();
        }
        // A smaller text that does not fit starts a new 256 KiB block, and the rest of the old
        // block goes unused.
        blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
        blockNext_ = blocks_.back().get();
        blockFree_ = kBlockBytes;
    }
    char* at = blockNext_;
    std::memcpy(at, bytes.data(), bytes.size());
    blockNext_ += bytes.size();
    blockFree_ -= bytes.size();
    return at;
}

void TFoundFilesModel::AddRow(std::string_view name, std::string_view path) {
    path = Bounded(path);
    name = Bounded(name);
    const char* p = Keep(path);
    // The caption is usually the end of the path: kept once.
    const bool tail = path.size() >= name.size() && path.substr(path.size() - name.size()) == name;
    const char* n = tail ? p + (path.size() - name.size()) : Keep(name);
    rows_.push_back(Row{p, n, static_cast<std::uint32_t>(path.size()),
                        static_cast<std::uint32_t>(name.size())});
}

void TFoundFilesModel::AppendFound(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    const int first = rowCount();
    // All rows are announced at once: 3 paths after 10 rows insert rows 10 to 12.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(paths.size()) - 1);
    for (const std::string& path : paths) {
        AddRow(fileindex::FileNameOf(path), path);
    }
    endInsertRows();
}

void TFoundFilesModel::AppendIndexed(std::string_view name, std::string_view path) {
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    AddRow(name, path);
    endInsertRows();
}

void TFoundFilesModel::Clear() {
    beginResetModel();
    // Assigning a fresh vector releases its storage, which clear() would keep.
    rows_ = std::vector<Row>();
    blocks_.clear();
    // Zero free space makes the next Keep start a new block instead of writing through the freed
    // pointer.
    blockFree_ = 0;
    blockNext_ = nullptr;
    endResetModel();
}

// A row out of range gives an empty view; a returned view stays valid until Clear frees the
// blocks.
std::string_view TFoundFilesModel::NameAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return {r.Name, r.NameSize};
}

std::string_view TFoundFilesModel::PathAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return {r.Path, r.PathSize};
}

} // namespace zuzu::gui
