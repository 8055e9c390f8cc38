/*
 * Shows the focus map of a host session as a tree of layers, a Preview beside it, menus for saving
 * and editing the map, and the add-ins' toolbars. Ticking an item sets its layer's visibility.
 * Making an item current stores its name as the map's selected layer, which the dialogs and the
 * Preview's rectangle selection act on. Every edit writes into the session, calls SetModified and
 * then UpdateTitle, so the title shows a "*". An add-in button runs its command, then rebuilds the
 * tree, reloads the Preview and refreshes the title, because the command may have changed the
 * layers or their data. While FillContents runs, m_filling makes the tree's signal handlers ignore
 * the changes it makes.
 */
#include "app/pellum-standin/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <cstring>

#include "app/pellum-standin/preview.h"
#include "desktop/host/dmap_io.h"
#include "formats/dbf/dbf_engine.h"
#include "platform/fs/fs.h"

namespace pellum {
namespace {

// The item data role that holds a raw pointer to the item's DLayer. The pointer does not own the
// layer, and the tree is rebuilt from the session after each add-in command.
constexpr int kLayerRole = Qt::UserRole + 1;

// A zero or negative width gives an empty icon, so the button shows only its caption.
QIcon IconOf(const host::HostImage& img) {
    if (img.width <= 0) return {};
    // The pixels are read as 32-bit ARGB rows of width * 4 bytes. The QImage only wraps the host
    // buffer, so copy() takes a detached copy before the pixmap is made.
    QImage q(reinterpret_cast<const uchar*>(img.pixels.data()), img.width, img.height,
             img.width * 4, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(q.copy()));
}

// Searches depth first, each layer before its children. The first layer with the name wins, so
// when names repeat, the selection always resolves to the earliest one in tree order.
host::DLayerPtr FindByName(const std::vector<host::DLayerPtr>& layers, const std::string& name) {
    for (const auto& l : layers) {
        if (l->name == name) return l;
        if (auto c = FindByName(l->children, name)) return c;
    }
    return nullptr;
}

// Trims spaces only, not tabs. A string of all spaces gives "", and "  ab " gives "ab".
std::string Trim(std::string s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The field names of a feature layer's table (shapefiles only).
std::vector<std::string> FieldsOf(const host::HostSession& s, const host::DLayer& l) {
    std::vector<std::string> out;
    // Layers with no data, or with data that is not a shapefile, have no fields, and the dialogs
    // then offer an empty list.
    if (!l.data || l.data->kind != host::WorkspaceKind::Shapefile) return out;
    // The table is the dataset's .dbf beside the .shp in the resolved workspace. A host path with
    // no device equivalent gives an empty device path and no table.
    const WString device =
        fs::DevicePathFromHost(s.Resolve(l.data->workspace) + "/" + l.data->dataset + ".dbf");
    DbfHandle t = device.empty() ? nullptr : DbfOpen(device.c_str(), 0);
    if (!t) return out;
    // A dBase field name is at most 11 characters, plus the terminator.
    char name[12];
    for (int i = 0; i < DbfGetFieldCount(t); ++i) out.push_back(DbfGetFieldName(t, i, name));
    (void)DbfClose(t);  // opened for reading
    return out;
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<host::HostApplicationImpl> app, host::IHostUi& ui)
    : m_app(std::move(app)), m_ui(ui) {
    m_tree = new QTreeWidget;
    m_tree->setObjectName("contents");
    m_tree->setHeaderHidden(true);
    m_preview = new Preview(m_app->Session());
    auto* split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(m_preview);
    // Only the Preview, the second widget, takes the extra width when the window grows.
    split->setStretchFactor(1, 1);
    setCentralWidget(split);
    // The add-ins' buttons show their tooltips whenever the pointer rests on
    // them, as a desktop program's toolbars do, not only while this window
    // has the focus (a window under a desktop without a window manager never
    // gets it).
    setAttribute(Qt::WA_AlwaysShowToolTips);

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Save", this, [this] { Save(); })->setShortcut(QKeySequence::Save);
    file->addAction("Save &As...", this, [this] { SaveAs(); });
    file->addSeparator();
    file->addAction("E&xit", this, [this] { close(); });
    QMenu* map = menuBar()->addMenu("&Map");
    map->addAction("&Extent...", this, [this] { ShowExtentDialog(); });
    map->addAction("Select &Records...", this, [this] { ShowSelectDialog(); });
    map->addAction("Layer &Settings...", this, [this] { ShowLayerSettingsDialog(); });

    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // Set while FillContents sets each item's check state, so rebuilding the tree neither
        // flips visibility nor marks the map modified.
        if (m_filling) return;
        auto* layer = static_cast<host::DLayer*>(item->data(0, kLayerRole).value<void*>());
        const bool visible = item->checkState(0) == Qt::Checked;
        // Acts only on a real change, so an unchanged item leaves the modified flag alone.
        if (layer && layer->visible != visible) {
            layer->visible = visible;
            m_app->Session().SetModified();
            m_preview->update();
            UpdateTitle();
        }
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                // A null item comes from clearing the tree. Selection is stored by name, so
                // SelectedLayer later finds the first layer with that name.
                if (m_filling || !item) return;
                m_app->Session().FocusMap().selected = item->text(0).toStdString();
                m_app->Session().SetModified();
                UpdateTitle();
            });
    FillContents();
    UpdateTitle();
    resize(900, 600);
}

MainWindow::~MainWindow() = default;

void MainWindow::AddItems(QTreeWidgetItem* parent, const std::vector<host::DLayerPtr>& layers) {
    for (const auto& l : layers) {
        // Top-level layers go directly into the tree; others go under their parent item, recursing
        // to mirror the layer hierarchy.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(l->name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, l->visible ? Qt::Checked : Qt::Unchecked);
        item->setData(0, kLayerRole, QVariant::fromValue(static_cast<void*>(l.get())));
        // Restores the stored selection while the tree is rebuilt. m_filling keeps the handler
        // from writing it back and marking the map modified.
        if (l->name == m_app->Session().FocusMap().selected) m_tree->setCurrentItem(item);
        AddItems(item, l->children);
    }
}

void MainWindow::FillContents() {
    m_filling = true;
    // Clearing drops every item, and with them their layer pointers, before the session's current
    // layers are added again.
    m_tree->clear();
    AddItems(nullptr, m_app->Session().FocusMap().layers);
    m_tree->expandAll();
    m_filling = false;
}

void MainWindow::UpdateTitle() {
    const std::string& path = m_app->Session().Path();
    const size_t slash = path.find_last_of('/');
    // Uses the file name after the last '/'. For example, a modified "/maps/city.dmap" gives
    // "*city.dmap - Pellum", and a path with no slash is used whole.
    setWindowTitle(QString::fromStdString((m_app->Session().Modified() ? "*" : "") +
                                          path.substr(slash == std::string::npos ? 0 : slash + 1) +
                                          " - Pellum"));
}

std::vector<std::string> MainWindow::LoadAddIns(const std::vector<host::AddInRegistration>& list) {
    std::vector<std::string> notes;
    // m_addIns keeps the loaded libraries, and the command pointers taken below stay usable while
    // it holds them.
    m_addIns = host::LoadAddIns(list, *m_app, &notes);
    for (auto& lib : m_addIns) {
        for (auto& tb : lib->toolbars) {
            QToolBar* bar = addToolBar(QString::fromStdString(tb.toolbar->Caption()));
            // The object name is the toolbar's Name(), while the caption shown is Caption().
            bar->setObjectName(QString::fromStdString(tb.toolbar->Name()));
            for (auto& c : tb.commands) {
                host::ICommand* cmd = c.command.get();
                QAction* a =
                    bar->addAction(IconOf(cmd->Bitmap()), QString::fromStdString(cmd->Caption()));
                a->setToolTip(QString::fromStdString(cmd->Tooltip()));
                a->setStatusTip(QString::fromStdString(cmd->Message()));
                // Enabled() is read once here, so the button keeps its state until the add-ins are
                // loaded again.
                a->setEnabled(cmd->Enabled());
                // After the command, the tree, the Preview's cached shapes and the title are
                // refreshed, in that order, because the command may have edited the session.
                connect(a, &QAction::triggered, this, [this, cmd] {
                    host::ClickCommand(*cmd, m_ui);
                    FillContents();
                    m_preview->Reload();
                    UpdateTitle();
                });
            }
        }
    }
    // Each note replaces the one before in the status bar, so only the last stays visible. All of
    // them go back to the caller.
    for (const auto& n : notes) statusBar()->showMessage(QString::fromStdString(n));
    return notes;
}

// Ordered by library, then toolbar, then command, so a search by caption finds the first match in
// that order.
std::vector<host::ICommand*> MainWindow::Commands() const {
    std::vector<host::ICommand*> out;
    for (const auto& lib : m_addIns)
        for (const auto& tb : lib->toolbars)
            for (const auto& c : tb.commands) out.push_back(c.command.get());
    return out;
}

// The selected layer is found by its stored name. If no layer has that name, the result is null.
host::DLayerPtr MainWindow::SelectedLayer() const {
    const host::DMap& m = m_app->Session().FocusMap();
    return FindByName(m.layers, m.selected);
}

void MainWindow::SetExtent(const host::HostEnvelope& e) {
    m_app->Session().FocusMap().view = e;
    m_app->Session().SetModified();
    m_preview->update();
    UpdateTitle();
}

void MainWindow::ShowExtentDialog() {
    QDialog d(this);
    d.setWindowTitle("Extent");
    auto* form = new QFormLayout(&d);
    // A map with no view shows the values of a default-constructed envelope.
    const host::HostEnvelope e = m_app->Session().FocusMap().view.value_or(host::HostEnvelope{});
    QLineEdit* edits[4];
    const char* names[] = {"Left", "Bottom", "Right", "Top"};
    // The four edits map in order to xmin, ymin, xmax and ymax.
    const double values[] = {e.xmin, e.ymin, e.xmax, e.ymax};
    for (int i = 0; i < 4; ++i) {
        edits[i] = new QLineEdit(QString::fromStdString(host::DmapNumber(values[i])));
        edits[i]->setObjectName(names[i]);
        form->addRow(names[i], edits[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        auto n = host::ParseDmapNumber(edits[i]->text().toStdString());
        // The first field that does not parse stops the dialog with a message, and the view stays
        // unchanged.
        if (!n) {
            m_ui.MessageBox("Extent", std::string("Not a number: ") + names[i],
                            host::PromptIcon::Stop, host::PromptButtons::Ok);
            return;
        }
        v[i] = *n;
    }
    // Both comparisons are strict and written negated, so an empty or inverted extent is refused,
    // and so is a NaN, which fails every comparison.
    if (!(v[2] > v[0] && v[3] > v[1])) {
        m_ui.MessageBox("Extent",
                        "The right must lie beyond the left and the top above the bottom.",
                        host::PromptIcon::Stop, host::PromptButtons::Ok);
        return;
    }
    SetExtent({v[0], v[1], v[2], v[3]});
}

// Returns -1 when the layer is missing, is not a shapefile, its table cannot be opened or the
// field is absent. Otherwise it replaces the layer's selection with the indices of matching
// records and returns how many there are.
int MainWindow::SelectByAttribute(const std::string& layerName, const std::string& field,
                                  const std::string& value) {
    auto l = FindByName(m_app->Session().FocusMap().layers, layerName);
    if (!l || !l->data || l->data->kind != host::WorkspaceKind::Shapefile) return -1;
    const WString device = fs::DevicePathFromHost(m_app->Session().Resolve(l->data->workspace) +
                                                  "/" + l->data->dataset + ".dbf");
    DbfHandle t = device.empty() ? nullptr : DbfOpen(device.c_str(), 0);
    if (!t) return -1;
    // A field that is not found gives a negative index, which skips the scan but still closes the
    // table before returning -1.
    const int index = DbfFindField(t, field.c_str());
    std::vector<int> records;
    if (index >= 0) {
        const int n = DbfGetRecordCount(t);
        for (int i = 0; i < n; ++i) {
            // Records that cannot be read, and deleted records, are skipped. Indices stay those of
            // the table, matching the Preview's record order.
            if (DbfReadRecord(t, i) != 1 || !DbfIsRecordActive(t)) continue;
            const uint8_t* row = DbfGetRecordBuffer(t);
            std::string v(reinterpret_cast<const char*>(row + DbfGetFieldOffset(t, index)),
                          static_cast<size_t>(DbfGetFieldLength(t, index)));
            // dBase pads field values with spaces, so both sides are trimmed. For example, a field
            // "12   " matches a typed " 12".
            if (Trim(v) == Trim(value)) records.push_back(i);
        }
    }
    (void)DbfClose(t);  // opened for reading
    // This check comes after DbfClose, so the table is closed on every path once it has opened.
    if (index < 0) return -1;
    l->selection = records;
    m_app->Session().SetModified();
    UpdateTitle();
    return static_cast<int>(records.size());
}

void MainWindow::ShowSelectDialog() {
    auto l = SelectedLayer();
    if (!l || l->kind != host::DLayerKind::Feature) {
        m_ui.MessageBox("Select Records", "Select a feature layer first.",
                        host::PromptIcon::Information, host::PromptButtons::Ok);
        return;
    }
    QDialog d(this);
    d.setWindowTitle("Select Records");
    auto* form = new QFormLayout(&d);
    auto* field = new QComboBox;
    // With no shapefile table, the Field list is empty, SelectByAttribute returns -1 and the
    // status bar says that the table cannot be read.
    for (const auto& f : FieldsOf(m_app->Session(), *l)) field->addItem(QString::fromStdString(f));
    auto* value = new QLineEdit;
    form->addRow("Field", field);
    form->addRow("Value", value);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return;
    const int n =
        SelectByAttribute(l->name, field->currentText().toStdString(), value->text().toStdString());
    statusBar()->showMessage(n < 0 ? "The layer's table cannot be read"
                                   : QString("%1 records selected").arg(n));
}

void MainWindow::ShowLayerSettingsDialog() {
    auto l = SelectedLayer();
    if (!l || l->kind != host::DLayerKind::Feature) {
        m_ui.MessageBox("Layer Settings", "Select a feature layer first.",
                        host::PromptIcon::Information, host::PromptButtons::Ok);
        return;
    }
    QDialog d(this);
    d.setWindowTitle("Layer Settings");
    auto* form = new QFormLayout(&d);
    auto* link = new QComboBox;
    // The empty first entry lets the hyperlink field be cleared.
    link->addItem("");
    for (const auto& f : FieldsOf(m_app->Session(), *l)) link->addItem(QString::fromStdString(f));
    // On this non-editable combo box, a stored name that is not in the table's fields leaves the
    // empty entry current, and accepting the dialog then stores "".
    link->setCurrentText(QString::fromStdString(l->hyperlinkField));
    auto* scale = new QCheckBox("Scale symbols with the reference scale");
    scale->setChecked(l->symbolsScale);
    form->addRow("Hyperlink field", link);
    form->addRow(scale);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return;
    l->hyperlinkField = link->currentText().toStdString();
    l->symbolsScale = scale->isChecked();
    m_app->Session().SetModified();
    UpdateTitle();
}

bool MainWindow::Save() {
    try {
        m_app->Session().Save();
    } catch (const host::HostError& e) {
        m_ui.MessageBox("Pellum", e.what(), host::PromptIcon::Stop, host::PromptButtons::Ok);
        return false;
    }
    UpdateTitle();
    return true;
}

bool MainWindow::SaveAs() {
    const std::string path =
        m_ui.FileDialog(true, "Save As", "Desktop maps|*.dmap", host::kFileOverwritePrompt, "dmap");
    if (path.empty()) return false;
    try {
        m_app->Session().Save(path);
    } catch (const host::HostError& e) {
        m_ui.MessageBox("Pellum", e.what(), host::PromptIcon::Stop, host::PromptButtons::Ok);
        return false;
    }
    UpdateTitle();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An unmodified map closes without a prompt.
    if (m_app->Session().Modified()) {
        switch (m_ui.MessageBox("Pellum", "Save the changes to the map?",
                                host::PromptIcon::Question, host::PromptButtons::YesNoCancel)) {
            case host::PromptAnswer::Yes:
                // Yes closes only if the save succeeds. A failed save keeps the window and its
                // changes.
                if (!Save()) {
                    event->ignore();
                    return;
                }
                break;
            case host::PromptAnswer::No:
                break;
            // Cancel, and any other answer, keeps the window open.
            default:
                event->ignore();
                return;
        }
    }
    event->accept();
}

}  // namespace pellum
