#pragma once
// The teach dialogue "对话学习": the owner gives the pet a question with up
// to five answers and a command; the category goes into a knowledge file,
// the engine learns it at once, and with consent the pair is uploaded to
// the community server. It also shows a knowledge file as a tree and brings
// the community's shared knowledge back. The teaching itself lives in
// core/conversation/Teach; this window carries the boxes to it.

#include "core/conversation/Teach.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace zuzu::gui {

class IWebNavigator;
class TNetworkNavigator;

struct TTeachServices {
    std::string HomeFolder; // UTF-8
    // The running engine learns a file again (a full path).
    std::function<void(const std::string&)> LoadKnowledgeFile;
    // The main window's input line, and the experience an upload earns.
    std::function<void(const QString&)> PutIntoInputLine;
    std::function<void(int)> IncreaseExp;
    // Whether the computer is online; IsOnline() when empty.
    std::function<bool()> Online;
    // The community server, as "[links] server" in config.ini names it.
    QString Server;
};

class TFrmEdit final : public QWidget, private conversation::ITeachSite {
    Q_OBJECT
public:
    explicit TFrmEdit(TTeachServices services, QWidget* parent = nullptr);
    ~TFrmEdit() override;

    // The question box ("教它对话" fills it with the last line sent).
    void SetQuestion(const QString& question);
    QString Question() const;
    // Uploads go here from now on; the window's own network navigator until
    // then. The navigator must outlive the window or be reset.
    void SetNavigator(IWebNavigator* navigator);
    IWebNavigator& Navigator();

    // Handlers.
    void TeachAndClear();  // "&D加入并重置"
    void TeachAndKeep();   // "&S加入并保留"
    void ClearBoxes();     // "&C重置"
    void ChooseFile();     // "..."
    void DownloadShared(); // "下载知识"
    void RebuildTree(const QString& file);

    const std::filesystem::path& TargetFile() const { return target_; }
    QTreeWidget* Tree() const { return tree_; }

signals:
    // The shared knowledge download has ended, learned or not.
    void DownloadEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    conversation::TTeachOutcome TeachCategory();
    void SharedKnowledgeArrived(const QByteArray& body);
    conversation::TTeachForm Form() const;

    // ITeachSite
    void ShowMessage(const std::string& utf8) override;
    void FileChanged(const std::filesystem::path& file) override;
    void LoadKnowledgeFile(const std::filesystem::path& file) override;
    void PutIntoInputLine(const std::string& gbkQuestion) override;
    void Upload(const std::string& address) override;

    TTeachServices services_;
    conversation::TTeacher teacher_;
    std::filesystem::path target_;
    TNetworkNavigator* ownNavigator_ = nullptr;
    IWebNavigator* navigator_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;

    QLineEdit* question_ = nullptr;
    std::array<QLineEdit*, 5> answers_{};
    QLineEdit* command_ = nullptr;
    QCheckBox* upload_ = nullptr;
    QPushButton* download_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QTreeWidget* tree_ = nullptr;
};

} // namespace zuzu::gui
