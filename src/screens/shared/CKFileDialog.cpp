// SPDX-License-Identifier: MIT
// The file and folder chooser over the device file system.
#include "CKFileDialog.h"

#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "platform/ShellOpen.h"
#include "platform/Strings.h"
#include "platform/Trace.h"
#include "ui/ImageList.h"
#include "ui/InputPanel.h"
#include "ui/ListViewControl.h"
#include "ui/ScreenTemplates.h"
#include "ui/SoftKeyBar.h"
#include "ui/TextEntryField.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QRegularExpression>

using namespace ui;

namespace {

constexpr int kMenuOpen = platform::MenuId::OpenCancel;
constexpr int kMenuSave = platform::MenuId::SaveCancel;
constexpr unsigned kLabelFormat = 0x18004;
constexpr int kLabelBottom = 23;
constexpr int kNameBand = 28;
constexpr int kEntryImageWidth = 16;
const QString kRoot = QStringLiteral("\\");
const QString kParent = QStringLiteral("..");
const QString kDeviceWhere = QStringLiteral("CKFileDialog::OnDeviceChanged");

// Attribute bits that keep an entry out of the list: hidden, and two bits the
// handheld's file system sets on its own system entries.
constexpr std::uint32_t kSystemBits = 0x200 | 0x4000;

// The size test keeps the last character, so the root "\" survives while "\SD\\" becomes "\SD". An
// empty string comes back empty.
QString WithoutTrailingBackslashes(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return folder;
}

// The root already ends in a backslash and must not get a second one: "\" and "SD" give "\SD",
// "\SD" and "Casts" give "\SD\Casts".
QString Join(const QString& folder, const QString& name)
{
    return folder == kRoot ? folder + name : folder + QLatin1Char('\\') + name;
}

// A typed name stays a name in the folder shown: a separator in it would
// name another folder.
bool HasSeparator(const QString& name)
{
    return name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'));
}

} // namespace

// An empty set means that files are not filtered. Otherwise the parts are bare extensions in lower
// case, as ListFolder compares them with the text after a name's last dot: "opml, XML" gives
// "opml" and "xml". "*.*" counts as no filter only when it is the whole text.
QSet<QString> CKFileDialog::ParseFilter(const QString& filter)
{
    QSet<QString> set;
    const QString trimmed = filter.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("*.*"))
        return set;
    static const QRegularExpression separators(QStringLiteral("[ ,\\t\\n]+"));
    for (const QString& part : trimmed.split(separators, Qt::SkipEmptyParts))
        set.insert(part.toLower());
    return set;
}

// Only stores what the chooser is to start with; a mode outside ModeOpen to ModeSelectFolder
// becomes ModeOpen. The folder is not looked at until OnInitDialog passes it to GoToFolder, and
// the fourth argument is not used.
CKFileDialog::CKFileDialog(const platform::Registry& registry, int mode, const QString& initialFolder,
    const QString&, const QString& fileName, const QString& filter, QWidget* parent)
    : ScreenFrame(ScreenTemplates::kFileChooser, parent)
    , m_registry(registry)
    , m_mode(mode >= ModeOpen && mode <= ModeSelectFolder ? mode : ModeOpen)
    , m_folder(initialFolder)
    , m_fileName(fileName)
    , m_filter(ParseFilter(filter))
{
}

CKFileDialog::CKFileDialog(const platform::Registry& registry, QWidget* parent)
    : CKFileDialog(registry, ModeOpen, kRoot, kRoot, QString(), QString(), parent)
{
}

CKFileDialog::~CKFileDialog() = default;

// Changes the stored values but no control. OnInitDialog picks the menu, enables the name field
// and lists the folder from them, so call this before the screen starts.
void CKFileDialog::Setup(
    int mode, const QString& initialFolder, const QString& fileName, const QString& filter)
{
    m_mode = mode >= ModeOpen && mode <= ModeSelectFolder ? mode : ModeOpen;
    m_folder = initialFolder;
    m_fileName = fileName;
    m_filter = ParseFilter(filter);
}

// Joins the two parts that Confirm sets. After Cancel both are empty and the result is a lone "\",
// so a caller has to tell a cancelled screen by its end code, not by the path.
QString CKFileDialog::GetSelectedPath() const
{
    return m_resultFolder == kRoot ? m_resultFolder + m_fileName
                                   : m_resultFolder + QLatin1Char('\\') + m_fileName;
}

unsigned CKFileDialog::MenuFlags(bool nameHasFocus) const
{
    // The input-panel button shows only while the name can be typed.
    return m_mode == ModeSaveAs && nameHasFocus ? 0u : SHCMBF_HIDESIPBUTTON;
}

bool CKFileDialog::OnInitDialog()
{
    SetScreenTitle(this, m_titleText);
    // 0 means that no menu has been chosen yet; a number already there is kept.
    if (m_menu == 0)
        m_menu = m_mode == ModeSaveAs ? kMenuSave : kMenuOpen;
    ReplaceMenuBar(m_menu, this, true, SHCMBF_HIDESIPBUTTON);

    // The name field is made in every mode, though it can be seen and typed in only when saving,
    // because Confirm and ShowNameAndFolder use it without asking for the mode.
    if (!m_list) {
        m_name = new TextEntryField(this);
        SetControlId(m_name, kNameId);
        m_name->setFont(CreateUiFont(9, 400));
        m_name->setMaxLength(kMaxName);
        m_name->setTextMargins(3, 3, 3, 3);
        m_name->setEnabled(m_mode == ModeSaveAs);
        m_name->setVisible(m_mode == ModeSaveAs);

        m_label = new TextLabel();
        m_label->Create(this, QRect(-1, -1, width() + 2, kLabelBottom + 1), QString());
        SetControlId(m_label, kLabelId);
        m_label->SetFont(0, 400);
        m_label->SetFormat(kLabelFormat);
        m_label->SetMode(TextLabel::Path);
        // Every mode shows where the user is.
        m_label->show();

        m_list = new ListViewControl(this);
        SetControlId(m_list, kListId);
        m_list->SetListFont(9, 400);
        m_list->SetEmptyText(QString());
        m_list->ShowHeader(false);
        ImageList images;
        if (images.Load(kEntryImages, kEntryImageWidth))
            m_list->SetSmallImages(images);
        m_list->InsertColumn(0, QStringLiteral("filename"), width());
        m_list->show();

        m_watcher = new QFileSystemWatcher(this);
        // The watcher posts a message instead of listing the folder itself, so its changes take
        // the same way through OnMessage as a removed card does.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { platform::Messages::Post(Handle(), WM_FILECHANGEINFO, 0, 0); });
    }
    // The order matters: the layout and the listing need the controls made above, and
    // ShowNameAndFolder comes after GoToFolder because it shows the m_folder set there.
    OnSize(ClientRect().width(), ClientRect().height());
    GoToFolder(m_folder);
    m_list->setFocus(Qt::OtherFocusReason);
    ShowNameAndFolder();
    return false;
}

// The step into a folder that OnInitDialog, Pick and GoUp share: it sets m_folder, lists it, moves
// the watch to it and ends the wait begun by a card removal. It creates a folder that does not
// exist, so a caller that does not want that must check first, as GoUp does.
void CKFileDialog::GoToFolder(const QString& folder)
{
    const QString target = WithoutTrailingBackslashes(folder);
    if (!target.isEmpty() && !platform::FileSystem::IsFolder(target)) {
        // Every missing level is made, as the caller's folder is where the
        // user expects to start.
        const QStringList parts = target.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        // The path grows by one level a turn, so a parent is there before its child:
        // "\SD\Casts\New" tests "\SD", then "\SD\Casts", then "\SD\Casts\New".
        QString path;
        for (const QString& part : parts) {
            path += QLatin1Char('\\') + part;
            if (!platform::FileSystem::IsFolder(path))
                platform::FileSystem::CreateFolder(path);
        }
    }
    platform::Trace::Tob(
        QStringLiteral("CKFileDialog::GotoDirectory"), QStringLiteral("Curr Dir [%1]").arg(target));
    m_folder = target;
    ListFolder();
    Watch();
    m_busy = false;
    m_wait.reset();
}

void CKFileDialog::ListFolder()
{
    // Repainting is off while the rows are replaced, so the half-filled list is not drawn. Each
    // way out of this method has to turn it on again.
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllRows();
    if (m_folder.isEmpty()) {
        m_list->setUpdatesEnabled(true);
        ShowMessageBox(this, QStringLiteral("Error"), QString(), MB_OK);
        return;
    }
    // Counts the rows inserted so far and so gives the next position; entries that are skipped
    // leave no gap.
    int row = 0;
    // Every folder below the root has a way up, a short name ("\SD") too.
    if (WithoutTrailingBackslashes(m_folder) != kRoot)
        m_list->InsertRow(row++, kParent, EntryParent, EntryParent);
    // The folder is read once and gone through twice, which puts its subfolders before its files.
    const std::vector<platform::FileEntry> entries = platform::FileSystem::ListFolder(m_folder);
    for (const platform::FileEntry& e : entries) {
        if (!e.IsFolder() || e.name.startsWith(QLatin1Char('.')))
            continue;
        // A read-only folder is listed: it is what a read-only mount to
        // import from looks like.
        if (e.attributes & (platform::FILE_ATTRIBUTE_HIDDEN | kSystemBits))
            continue;
        // The kind given with the row is what SelectedEntry reads back later to tell a folder from
        // a file or the way up.
        m_list->InsertRow(row++, e.name, EntryFolder, EntryFolder);
    }
    if (m_mode != ModeSelectFolder) {
        for (const platform::FileEntry& e : entries) {
            if (e.IsFolder() || (e.attributes & (platform::FILE_ATTRIBUTE_HIDDEN | kSystemBits)))
                continue;
            if (!m_filter.isEmpty()) {
                // Only the text after the last dot counts: for "feeds.old.OPML" that is "OPML",
                // compared as "opml". With a filter set, a name without a dot is left out.
                const int dot = e.name.lastIndexOf(QLatin1Char('.'));
                if (dot < 0 || !m_filter.contains(e.name.mid(dot + 1).toLower()))
                    continue;
            }
            m_list->InsertRow(row++, e.name, EntryFile, EntryFile);
        }
    }
    m_list->setUpdatesEnabled(true);
    m_list->FitColumn();
    if (row > 0) {
        m_list->SelectRow(0);
        m_list->EnsureVisible(0);
    }
    // Called directly because an empty folder has no row to select, and the soft keys must still
    // be set for it.
    SelectionChanged();
}

// Keeps the watch on the current folder alone by dropping the old path before adding the new one.
// The emptiness test is there because Qt warns when removePaths gets an empty list.
void CKFileDialog::Watch()
{
    if (!m_watcher)
        return;
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    const QString host = platform::Device::ToHostPath(m_folder);
    // A device folder without a host directory behind it is not watched; it is still listed.
    if (!host.isEmpty() && QFileInfo(host).isDir())
        m_watcher->addPath(host);
}

// Climbs to the nearest folder that still exists. From "\SD\Casts" the cut at 3 gives "\SD"; there
// the cut is 0, which gives the empty string and so the root. Missing levels must be passed over
// here, since GoToFolder would create them again, for instance after a card was taken out.
void CKFileDialog::GoUp()
{
    QString folder = WithoutTrailingBackslashes(m_folder);
    do {
        const int cut = folder.lastIndexOf(QLatin1Char('\\'));
        folder = cut > 0 ? folder.left(cut) : QString();
    } while (!folder.isEmpty() && !platform::FileSystem::IsFolder(folder));
    GoToFolder(folder.isEmpty() ? kRoot : folder);
}

// Gives the kind of the selected row, or -1 when there is no list or no selection, so callers test
// for a negative value first.
int CKFileDialog::SelectedEntry() const
{
    const int row = m_list ? m_list->SelectedRow() : -1;
    return row >= 0 ? m_list->RowData(row).toInt() : -1;
}

QString CKFileDialog::SelectedTitle() const
{
    const int row = m_list ? m_list->SelectedRow() : -1;
    return row >= 0 ? m_list->RowText(row) : QString();
}

void CKFileDialog::SelectionChanged()
{
    const int entry = SelectedEntry();
    if (entry >= 0)
        m_list->EnsureVisible(m_list->SelectedRow());
    // Selecting a file means a file: a folder cannot be the answer.
    const bool left = m_mode != ModeSelectFile || (entry == EntryFile);
    EnableSoftKeys(this, left, true);
}

// Acts on the selected row: the way up and a folder change the listing in every mode, while a file
// is opened in ModeOpen and only has its name noted in ModeSelectFile and ModeSaveAs. It does not
// end the screen; that is left to Confirm.
void CKFileDialog::Pick()
{
    const int entry = SelectedEntry();
    if (entry < 0)
        return;
    // Read before anything is opened, because GoToFolder replaces the rows and the selection.
    const QString title = SelectedTitle();
    if (entry == EntryParent) {
        GoUp();
    } else if (entry == EntryFolder) {
        GoToFolder(Join(m_folder, title));
    } else if (m_mode == ModeOpen) {
        platform::ShellOpen::Open(m_registry, Join(m_folder, title));
    }
    if (m_mode == ModeSelectFile && entry == EntryFile) {
        m_fileName = title;
    } else if (m_mode == ModeSaveAs && entry == EntryFile) {
        m_fileName = title;
    } else if (m_mode == ModeSelectFolder && entry != EntryParent && SelectedEntry() >= 0) {
        m_resultFolder = Join(m_folder, SelectedTitle());
    }
    ShowNameAndFolder();
}

void CKFileDialog::Choose()
{
    // Return or a double tap on a file is the file chosen, as Done would be;
    // on a folder it opens it, as a tap does.
    const bool file = SelectedEntry() == EntryFile;
    // Pick also writes the file's name into the name field, and in ModeSaveAs that is where
    // Confirm reads it, so Pick has to run first.
    Pick();
    if (file && (m_mode == ModeSelectFile || m_mode == ModeSaveAs))
        Confirm();
}

void CKFileDialog::ShowNameAndFolder()
{
    if (!m_name)
        return;
    {
        // Without the blocker, filling the field from code would be reported like typing.
        const QSignalBlocker quiet(m_name);
        m_name->setText(m_fileName.left(kMaxName));
    }
    m_label->SetText(m_folder);
    m_label->update();
}

// Builds the answer from the current folder, the name field and the selected row, and ends the
// screen only if the mode accepts it. An early return leaves the chooser open. The name is checked
// here again because SelectionChanged enables the left key in ModeSaveAs whatever the field holds.
void CKFileDialog::Confirm()
{
    m_fileName = m_name->text();
    // The label shows the current folder.
    m_resultFolder = m_folder;
    const int entry = SelectedEntry();
    if (m_mode == ModeSelectFile) {
        if (entry != EntryFile)
            return;
        m_fileName = SelectedTitle();
    } else if (m_mode == ModeSaveAs) {
        if (!IsNameToSaveAs(m_fileName))
            return;
        // GetSelectedPath already gives the new path, as m_fileName and m_resultFolder were set
        // above. Any answer but Yes returns to the chooser.
        if (platform::FileSystem::Exists(GetSelectedPath())
            && ShowMessageBox(this, platform::StringId::ConfirmOverwrite, platform::StringId::AppTitle,
                   MB_YESNO | MB_ICONQUESTION)
                != IDYES)
            return;
    } else if (m_mode == ModeSelectFolder) {
        // A highlighted folder is the answer without being opened: "Casts" selected in "\SD" gives
        // "\SD\Casts". With ".." or nothing selected it is the folder being shown.
        if (entry >= 0 && entry != EntryParent)
            m_resultFolder = Join(m_resultFolder, SelectedTitle());
    }
    EndScreen(ID_DONE);
}

// Empties both parts of the answer, so GetSelectedPath cannot give back a path picked before the
// screen was cancelled.
void CKFileDialog::Cancel(int code)
{
    m_fileName.clear();
    m_resultFolder.clear();
    EndScreen(code);
}

bool CKFileDialog::OnCommand(int id, int notifyCode, platform::LPARAM)
{
    switch (id) {
    case ID_DONE:
        Confirm();
        return true;
    case ID_CANCEL_KEY:
    case IDOK:
    case IDCANCEL:
        // IDOK cancels here as well and ends with its own code; accepting comes as ID_DONE.
        // IDCANCEL is turned into ID_CANCEL_KEY, so callers see one code for both.
        Cancel(id == IDCANCEL ? ID_CANCEL_KEY : id);
        return true;
    case kNameId:
        if (notifyCode == EN_SETFOCUS) {
            ReplaceMenuBar(m_menu, this, true, MenuFlags(true));
            // Follows ReplaceMenuBar so that the state of the keys is set on the bar that has just
            // been put up.
            NameKeys();
            InputPanel::Show();
        } else if (notifyCode == EN_KILLFOCUS) {
            ReplaceMenuBar(m_menu, this, true, MenuFlags(false));
            NameKeys();
            InputPanel::Hide(this);
        } else if (notifyCode == EN_CHANGE) {
            NameKeys();
        }
        return true;
    default:
        return false;
    }
}

// The left key follows the typed name, while the right one stays enabled so that the user can
// always leave.
void CKFileDialog::NameKeys() { EnableSoftKeys(this, IsNameToSaveAs(m_name->text()), true); }

bool CKFileDialog::IsNameToSaveAs(const QString& typed) const
{
    // A name needs a base: ".opml" alone, or blanks, name nothing; ".." and
    // a folder that is here name a folder, not a file to write.
    const QString name = typed.trimmed();
    if (name.isEmpty() || QFileInfo(name).completeBaseName().isEmpty() || HasSeparator(name))
        return false;
    if (name == QLatin1String(".") || name == kParent)
        return false;
    return !platform::FileSystem::IsFolder(Join(m_folder, name));
}

platform::LRESULT CKFileDialog::OnNotify(const NMHDR& header, bool& handled)
{
    handled = false;
    if (header.idFrom != std::uintptr_t(kListId))
        return 0;
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    switch (header.code) {
    case NM_CLICK:
        if (nm.iItem >= 0) {
            handled = true;
            // Noted before Pick, which may change m_folder. A tap on "SD" in the root leaves "\"
            // here and "\SD" in m_folder, and NM_DBLCLK sees from the difference that the listing
            // has changed.
            m_clickedIn = m_folder;
            Pick();
        }
        break;
    case NM_RETURN:
        handled = true;
        Choose();
        break;
    case NM_DBLCLK:
        // Only a file tapped twice in the same folder: the first tap on a
        // folder has opened it, and the second lands on another listing.
        if (nm.iItem >= 0 && m_folder == m_clickedIn && SelectedEntry() == EntryFile) {
            handled = true;
            Choose();
        }
        break;
    case LVN_ITEMCHANGED:
        // Only a row that becomes selected matters; the notification for the row losing its
        // selection would set the keys for a state about to change.
        if (nm.uNewState & LVIS_SELECTED)
            SelectionChanged();
        break;
    case LVN_KEYDOWN:
        // The field is enabled only in ModeSaveAs, so in the other modes these keys stay unhandled
        // here.
        if ((nm.wVKey == Qt::Key_Left || nm.wVKey == Qt::Key_Right) && m_name->isEnabled()) {
            handled = true;
            m_name->setFocus(Qt::TabFocusReason);
        }
        break;
    default:
        break;
    }
    return 0;
}

// If the folder is still there it is listed afresh, with the selection back on the first row. If
// not, GoUp finds a folder that exists and does the listing, the watch and the end of the wait
// through GoToFolder.
void CKFileDialog::FileSystemChanged()
{
    if (platform::FileSystem::IsFolder(m_folder)) {
        ListFolder();
        Watch();
        m_busy = false;
        m_wait.reset();
    } else {
        GoUp();
    }
    ShowNameAndFolder();
}

platform::LRESULT CKFileDialog::OnMessage(
    std::uint32_t message, platform::WPARAM wParam, platform::LPARAM, bool& handled)
{
    // Starts as true for the messages this screen owns; a device change and unknown messages set
    // it back to false.
    handled = true;
    switch (message) {
    case platform::WM_DEVICECHANGE:
        if (wParam == platform::DBT_DEVICEARRIVAL) {
            platform::Trace::Tob(kDeviceWhere, QStringLiteral("Storage Card Inserted (DBT_DEVICEARRIVAL)"));
        } else if (wParam == platform::DBT_DEVICEREMOVECOMPLETE) {
            platform::Trace::Tob(
                kDeviceWhere, QStringLiteral("Storage Card Remove (DBT_DEVICEREMOVECOMPLETE)"));
            // The busy state lasts until the message posted below is handled: both ways through
            // FileSystemChanged clear m_busy and m_wait.
            m_busy = true;
            if (!m_wait)
                m_wait.emplace();
            // The removal is told once the card's folder is gone, so the
            // change can be looked at now rather than waiting for the
            // folder watch, which a mount point going away may not raise.
            platform::Messages::Post(Handle(), WM_FILECHANGEINFO, 0, 0);
        }
        handled = false;
        return 0;
    case WM_FILECHANGEINFO:
        FileSystemChanged();
        return 0;
    case platform::WM_USER + 1:
        ListFolder();
        return 0;
    default:
        handled = false;
        return 0;
    }
}

void CKFileDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the chooser itself are swallowed; the action key is the
    // frame's.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        ScreenFrame::keyPressEvent(event);
        return;
    }
    // Accepting the event keeps Qt from passing the key on to the parent widget.
    event->accept();
}

// The chooser does not keep the focus for itself but hands it to the list, once there is one.
void CKFileDialog::focusInEvent(QFocusEvent* event)
{
    ScreenFrame::focusInEvent(event);
    if (m_list)
        m_list->setFocus(Qt::OtherFocusReason);
}

void CKFileDialog::OnSize(int width, int height)
{
    if (!m_list)
        return;
    // One pixel hangs over at the left, right and top. From y -1 with height 24 the label ends at
    // 23, where the list begins.
    m_label->setGeometry(-1, -1, width + 2, kLabelBottom + 1);
    if (m_mode == ModeSaveAs) {
        // For a height of 268 the list gets 268 - 28 - 23 = 217 and ends at 240, and the field
        // takes 241 to 266. Without the field the list is 246 high and ends at 269, one pixel past
        // the edge. qMax keeps a very low screen from giving a negative height.
        m_list->setGeometry(0, kLabelBottom, width, qMax(0, height - kNameBand - kLabelBottom));
        m_name->setGeometry(3, height - 27, qMax(0, width - 6), 25);
    } else {
        m_list->setGeometry(0, kLabelBottom, width, qMax(0, height + 1 - kLabelBottom));
    }
    m_list->FitColumn();
}

// Ends a wait still under way and stops the watch, so that no further folder change is posted to a
// screen that is closing.
void CKFileDialog::OnDestroy()
{
    m_wait.reset();
    if (m_watcher && !m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
}
