#pragma once

#include <QDialog>

class QLabel;

namespace vorel {

// The about box: logo, product name and version, the maker's details and a
// few facts about the computer.
class AboutForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "0.1.31-309";

    explicit AboutForm(QWidget* owner);

    QLabel* Logo() const { return logo_; }
    QLabel* TitleBand() const { return title_; }
    QLabel* VersionLine() const { return version_; }
    QLabel* SystemLine() const { return system_; }
    QLabel* TotalMemory() const { return totalMemory_; }
    QLabel* AvailableMemory() const { return availableMemory_; }

private:
    QLabel* logo_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* system_ = nullptr;
    QLabel* totalMemory_ = nullptr;
    QLabel* availableMemory_ = nullptr;
};

} // namespace vorel
