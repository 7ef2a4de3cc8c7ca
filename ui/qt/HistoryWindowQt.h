// The "Verlauf" window in Qt Widgets, built from its design table: the
// machine and range choices, the recording button and the history view on
// one canvas widget. It only hosts
// THistoryWindowView: input goes to the view, the view's pixels come back. It
// never waits on a read: the source's read-end comes back queued to this
// thread and the view asks again. While it is open it watches the history
// folder and shows what is written meanwhile, where the user is. While it
// is closed nothing of it runs. One window: Open() shows
// and raises the one that exists.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/history/HistorySource.h"
#include "ui/history/HistoryWindowDesign.h"
#include "ui/history/HistoryWindowHooks.h"
#include "ui/history/HistoryWindowHost.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace clackwise {

class TCanvasFont;
class TFolderWatch;
class TMainForm;
class THistoryCanvasQt;
class THistoryWindowView;

class THistoryWindowQt : public QWidget {
    Q_OBJECT
  public:
    THistoryWindowQt(THistorySource& Source, THistoryWindowHooks Hooks, QWidget* Parent = nullptr);
    ~THistoryWindowQt() override;

    // Reads the history afresh, shows the window where it was last and
    // gives it the focus.
    void Open();

    // The program's history window over the history files in Folder (UTF-8),
    // with the form's recording behind its button; a child window of
    // Parent, so that it goes with it.
    static THistoryWindowQt* MakeForProgram(const std::string& Folder, TMainForm& Form,
                                            QWidget* Parent);

    THistoryWindowView& View() { return *View_; }
    QWidget* Canvas() const;
    QComboBox* MachineChoice() const { return Machine_; }
    QComboBox* RangeChoice() const { return Range_; }
    QCheckBox* WordsChoice() const { return Words_; }

  protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

  private:
    // The controls from the table, at their designed places.
    void CreateControls();
    // Each control's signals to the view, and the reads' turns.
    void WireEvents();
    QWidget* ControlOf(THistoryControl Control) const;
    void Reload();
    void WatchFolder();
    void ReadEnded();
    void UpdateControls();
    void ScheduleReads();
    void SavePlacement();

    std::unique_ptr<THistorySource> OwnedSource_;  // before everything that reads it
    THistorySource& Source_;
    THistoryWindowHooks Hooks_;
    std::unique_ptr<TCanvasFont> Font_;
    std::unique_ptr<THistoryWindowView> View_;
    std::vector<QWidget*> Controls_;  // in the design's order
    THistoryCanvasQt* Canvas_ = nullptr;
    QLabel* MachineLabel_ = nullptr;
    QComboBox* Machine_ = nullptr;
    QComboBox* Range_ = nullptr;
    QCheckBox* Words_ = nullptr;
    QPushButton* Record_ = nullptr;
    QPushButton* Close_ = nullptr;
    QTimer* Reads_ = nullptr;
    std::unique_ptr<TFolderWatch> Watch_;  // while open
    bool Placed_ = false;
    TMachineList Listed_;  // the machines as last listed
};

}  // namespace clackwise
