#pragma once
// The file list of one page of the scan window: a name and a full path per
// row, and the page's icon. A scan can list a whole disk, so rows are kept
// as bytes in large blocks (about 16 bytes besides the path per row) and
// become text only when a view asks for a visible row; they are appended a
// batch at a time, one notification per batch.

#include <QAbstractTableModel>
#include <QIcon>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::gui {

class TFoundFilesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kNameColumn = 0, kPathColumn = 1, kColumnCount = 2 };

    explicit TFoundFilesModel(QIcon icon, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Files a scan reported, as file-system bytes; each is captioned with
    // the text after its last "/", untrimmed.
    void AppendFound(const std::vector<std::string>& paths);
    // A file from the index, with the name recorded for it.
    void AppendIndexed(std::string_view name, std::string_view path);
    void Clear();

    // The bytes of a row, as they were given (never through text, so a name
    // that is not UTF-8 still opens).
    std::string_view NameAt(int row) const;
    std::string_view PathAt(int row) const;

private:
    struct Row {
        const char* Path;
        const char* Name;
        std::uint32_t PathSize;
        std::uint32_t NameSize;
    };
    // Copies the bytes into the blocks, which never move.
    const char* Keep(std::string_view bytes);
    void AddRow(std::string_view name, std::string_view path);

    QIcon icon_;
    std::vector<Row> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockFree_ = 0;
    char* blockNext_ = nullptr;
};

} // namespace zuzu::gui
