// The Qt view of the map export wizard: a stack of the four panes over the
// navigation buttons. It binds to the model and holds no state of its own.
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "desktop/tools/bitmaps.h"
#include "desktop/tools/wizard_model.h"

namespace zntools8 {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A modal dialog that mirrors the model. Each widget edit calls a model setter straight away. Bind
// copies the model's state back into the widgets after every navigation click and whenever the
// model's change callback fires.
class WizardView : public QDialog {
public:
    // The four pages are added to the stack in a fixed order: introduction, layers, output,
    // summary. That order makes a stack index equal to the model's Pane value. The row of four
    // navigation buttons sits below the stack.
    explicit WizardView(WizardModel& model) : m_model(model) {
        setWindowTitle(Q(model.Caption()));
        setObjectName("frmWizard");
        auto* outer = new QVBoxLayout(this);
        m_stack = new QStackedWidget;
        outer->addWidget(m_stack);

        auto* intro = new QWidget;
        auto* introLayout = new QHBoxLayout(intro);
        auto* picture = new QLabel;
        picture->setObjectName("Picture1");
        const host::HostImage img = LoadBitmapImage(kBitmapWizardPicture);
        // The picture is skipped when the bitmap gives no width, which leaves the label empty.
        if (img.width > 0) {
            // QImage wraps img's pixels without copying them, at four bytes per pixel per row. The
            // copy() below gives the pixmap pixels of its own, so nothing refers to img once it
            // goes out of scope.
            QImage q(reinterpret_cast<const uchar*>(img.pixels.data()), img.width, img.height,
                     img.width * 4, QImage::Format_ARGB32);
            picture->setPixmap(QPixmap::fromImage(q.copy()));
        }
        introLayout->addWidget(picture);
        auto* introTexts = new QVBoxLayout;
        auto* warning = new QLabel(WizardModel::kIntroduction);
        warning->setWordWrap(true);
        auto* note = new QLabel(WizardModel::kProjectionNote);
        note->setWordWrap(true);
        // Wide enough that the introduction fits beside the picture.
        warning->setMinimumWidth(300);
        note->setMinimumWidth(300);
        introTexts->addWidget(warning);
        introTexts->addWidget(note);
        introTexts->addStretch();
        introLayout->addLayout(introTexts);
        m_stack->addWidget(intro);

        auto* layers = new QWidget;
        auto* layersLayout = new QVBoxLayout(layers);
        layersLayout->addWidget(new QLabel("Select the layers to export:"));
        m_list = new QListWidget;
        m_list->setObjectName("lvwLayers");
        layersLayout->addWidget(m_list);
        auto* extent = new QButtonGroup(layers);
        // There are three extent options with button ids 0 to 2. The one equal to
        // model.ExtentType() starts checked, and the id clicked goes unchanged to SetExtentType.
        for (int i = 0; i < 3; ++i) {
            auto* option = new QRadioButton(WizardModel::kExtentOptions[i]);
            option->setChecked(i == model.ExtentType());
            extent->addButton(option, i);
            layersLayout->addWidget(option);
        }
        layersLayout->addWidget(
            new QLabel("(All rasters will be exported at the full layer extent)"));
        connect(extent, &QButtonGroup::idClicked, this,
                [this](int id) { m_model.SetExtentType(id); });
        // The item's row is used as the model's entry index. This holds because Bind fills the
        // list in the order of Entries(). Bind blocks the list's signals while it fills it, so
        // building items sends no SetChecked calls.
        connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            m_model.SetChecked(static_cast<size_t>(m_list->row(item)),
                               item->checkState() == Qt::Checked);
        });
        m_stack->addWidget(layers);

        auto* output = new QWidget;
        auto* outputLayout = new QVBoxLayout(output);
        auto* exportMap = new QCheckBox("Export map file");
        exportMap->setChecked(model.ExportMap());
        outputLayout->addWidget(exportMap);
        auto* nameRow = new QHBoxLayout;
        nameRow->addWidget(new QLabel("Name of map file:"));
        m_mapName = new QLineEdit(Q(model.MapNameText()));
        m_mapName->setObjectName("txtMapName");
        nameRow->addWidget(m_mapName);
        nameRow->addWidget(new QLabel(".znm"));
        outputLayout->addLayout(nameRow);
        outputLayout->addWidget(new QLabel("Specify Output Folder:"));
        auto* folderRow = new QHBoxLayout;
        m_folder = new QLineEdit;
        m_folder->setObjectName("txtFolderName");
        folderRow->addWidget(m_folder);
        auto* browse = new QPushButton("...");
        browse->setObjectName("cmdFolder");
        folderRow->addWidget(browse);
        outputLayout->addLayout(folderRow);
        m_progress = new QProgressBar;
        m_progressLabel = new QLabel;
        outputLayout->addWidget(m_progress);
        outputLayout->addWidget(m_progressLabel);
        outputLayout->addStretch();
        // Only this toggle changes whether the map name box is enabled.
        connect(exportMap, &QCheckBox::toggled, this, [this](bool on) {
            m_model.SetExportMap(on);
            m_mapName->setEnabled(on);
        });
        // textEdited fires for user edits only, not for setText. Bind can therefore write model
        // text back into these boxes without echoing it into the model.
        connect(m_mapName, &QLineEdit::textEdited, this,
                [this](const QString& t) { m_model.SetMapNameText(t.toStdString()); });
        connect(m_folder, &QLineEdit::textEdited, this,
                [this](const QString& t) { m_model.SetFolderText(t.toStdString()); });
        // Browsing is left to the model. A folder it picks reaches the box through the change
        // callback and Bind.
        connect(browse, &QPushButton::clicked, this, [this] { m_model.BrowseFolder(); });
        m_stack->addWidget(output);

        m_summary = new QPlainTextEdit;
        m_summary->setObjectName("lblSummary");
        m_summary->setReadOnly(true);
        m_summary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_stack->addWidget(m_summary);

        auto* nav = new QHBoxLayout;
        nav->addStretch();
        // The loop index b is the button number passed to Navigate, ButtonText and Enabled;
        // WizardModel::kNext indexes the same array. Bind also runs directly after Navigate.
        for (int b = 0; b < 4; ++b) {
            m_buttons[b] = new QPushButton;
            nav->addWidget(m_buttons[b]);
            connect(m_buttons[b], &QPushButton::clicked, this, [this, b] {
                m_model.Navigate(b);
                Bind();
            });
        }
        outer->addLayout(nav);
        // Bind becomes the model's change callback, so changes made inside the model reach the
        // widgets.
        model.SetChanged([this] { Bind(); });
        Bind();
    }
    // The callback is cleared here so the model never calls Bind on a destroyed view.
    ~WizardView() override { m_model.SetChanged(nullptr); }

private:
    // Once the model reports it is finished, accept() closes the dialog and nothing more is
    // updated. Otherwise each widget is brought in line with the model. The text widgets are
    // written only when their text differs, so a user's cursor and scroll position are not
    // disturbed by every call.
    void Bind() {
        if (m_model.Finished()) {
            accept();
            return;
        }
        m_stack->setCurrentIndex(m_model.Pane());
        for (int b = 0; b < 4; ++b) {
            m_buttons[b]->setText(Q(m_model.ButtonText(b)));
            m_buttons[b]->setEnabled(m_model.Enabled(b));
        }
        // The list is rebuilt only when its row count differs from the entry count. Check states
        // the user has set are therefore not reset on every Bind.
        if (m_list->count() != static_cast<int>(m_model.Entries().size())) {
            QSignalBlocker block(m_list);
            m_list->clear();
            for (const auto& e : m_model.Entries()) {
                auto* item = new QListWidgetItem(Q(e.name), m_list);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
            }
        }
        // Calling setText while the user types would move the cursor to the end, so the text is
        // compared first.
        if (m_folder->text() != Q(m_model.FolderText())) m_folder->setText(Q(m_model.FolderText()));
        // The focus moves where the model puts it, once per move.
        if (m_model.Focus() != m_focus) {
            // m_focus keeps the last target applied. A value other than the three handled is
            // remembered but moves no focus.
            m_focus = m_model.Focus();
            if (m_focus == "next")
                m_buttons[WizardModel::kNext]->setFocus();
            else if (m_focus == "folder")
                m_folder->setFocus();
            else if (m_focus == "mapname")
                m_mapName->setFocus();
        }
        // The progress bar and its caption are shown and hidden together.
        m_progress->setVisible(m_model.ProgressVisible());
        m_progressLabel->setVisible(m_model.ProgressVisible());
        m_progress->setMaximum(m_model.ProgressMaximum());
        m_progress->setValue(m_model.ProgressValue());
        m_progressLabel->setText(Q(m_model.ProgressCaption()));
        // The report's lines end in CR LF, which a text box would show as
        // a stray character before each line end.
        QString summary = Q(m_model.Summary());
        summary.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // Replacing the text only on a change keeps the summary's scroll position.
        if (m_summary->toPlainText() != summary) m_summary->setPlainText(summary);
    }

    WizardModel& m_model;
    QStackedWidget* m_stack = nullptr;
    QListWidget* m_list = nullptr;
    QLineEdit* m_mapName = nullptr;
    QLineEdit* m_folder = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QPushButton* m_buttons[4] = {};
    std::string m_focus;
};

}  // namespace

// The dialog runs modally. If it closes while the model is not finished (window closed, or
// Escape), Navigate(kCancel) is issued, as the navigation button with that index would.
void WizardModel::ShowQt() {
    WizardView view(*this);
    view.exec();
    if (!m_finished) Navigate(kCancel);
}

}  // namespace zntools8
