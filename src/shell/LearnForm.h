#pragma once

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>

namespace vorel {

class ProgramDatabase;
class ProgramObjects;

// The program's main window. Views drive it only through posted
// WM_LEARNCOMMAND events; unknown codes are ignored.
class LearnForm : public QMainWindow {
    Q_OBJECT
public:
    // Opens the database file in programDirectory and reads the stored loop
    // count; a database that cannot be opened raises.
    LearnForm(ProgramObjects& objects, const std::string& programDirectory,
              QWidget* parent = nullptr);
    // Writes the loop count back: the configuration table keeps one row.
    ~LearnForm() override;

    int32_t LoopCount() const { return loopCount_; }
    void SetLoopCount(int32_t loopCount);

protected:
    bool event(QEvent* event) override;
    void HandleLearnCommand(int code);
    // Runs once, on lcStartup: version check, login, announcements.
    virtual void StartUp();

    ProgramObjects& objects_;

private:
    void OpenDatabase(const std::string& programDirectory);
    void SaveLoopCount() noexcept;

    std::unique_ptr<ProgramDatabase> database_;
    bool databaseWritable_ = false;
    int32_t loopCount_ = 0;
};

} // namespace vorel
