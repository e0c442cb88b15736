// The find's window: the box, the count, the list of matches, and the moves to the tree.

#include "mainwnd/dialogfind.h"

#include "framework/resourcetypes.h"
#include "framework/services.h"
#include "mainwnd/findplacement.h"
#include "mainwnd/ptree.h"
#include "mainwnd/visibletext.h"
#include "res/resourceids.h"
#include "store/passworddata.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <utility>

// The rows of the list: one item id each. The texts are read from the data set when a row
// is drawn, so a list of a hundred thousand matches costs its ids alone.
class CFindResultModel : public QAbstractListModel {
public:
    CFindResultModel(const CPasswordData& data, QObject* pParent)
        : QAbstractListModel(pParent), m_data(data) {}

    void SetResults(std::vector<std::int32_t> ids) {
        beginResetModel();
        m_ids = std::move(ids);
        endResetModel();
    }
    const std::vector<std::int32_t>& Results() const { return m_ids; }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
    }

    QVariant data(const QModelIndex& index, int nRole) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(m_ids.size())) {
            return {};
        }
        if (nRole == Qt::UserRole) {
            return m_ids[static_cast<std::size_t>(index.row())];
        }
        if (nRole != Qt::DisplayRole && nRole != Qt::ToolTipRole) {
            return {};
        }
        const CPasswordItem item = m_data.FindItem(m_ids[static_cast<std::size_t>(index.row())]);
        // One line, as the tree shows the names.
        const QString strName = WithVisibleControls(QString::fromStdU16String(item.m_strName));
        const QString strPath = WithVisibleControls(GroupPath(item.m_nGroupID));
        const QString strRow =
            strPath.isEmpty() ? strName : LoadString(IDS_FIND_ROW).arg(strName, strPath);
        // The tip as plain text: a name is never read as markup.
        return nRole == Qt::ToolTipRole ? PlainTip(strRow) : strRow;
    }

private:
    // The names of the groups from the top level down, '/' between.
    QString GroupPath(std::int32_t nGroupID) const {
        QString strPath;
        // Bounded: a chain longer than there are groups would be a cycle.
        std::size_t nLeft = m_data.GetGroups().size();
        while (nGroupID > 0 && nLeft-- > 0) {
            const CPasswordGroup group = m_data.FindGroup(nGroupID);
            if (group.m_nID != nGroupID) {
                break;
            }
            const QString strName = QString::fromStdU16String(group.m_strName);
            strPath = strPath.isEmpty() ? strName : strName + QLatin1Char('/') + strPath;
            nGroupID = group.m_nParentID;
        }
        return strPath;
    }

    const CPasswordData& m_data;
    std::vector<std::int32_t> m_ids;
};

CFindBuilder::CFindBuilder(const CPasswordData& data) : m_data(data) {}

CFindBuilder::~CFindBuilder() = default;

void CFindBuilder::Start() {
    if (!m_pTimer) {
        m_pTimer = Clock().CreateTimer(ETimerMode::Repeating, [this] { OnTick(); });
    }
    m_nIntervalMs = kSliceIntervalMs;
    m_pTimer->Start(m_nIntervalMs);
}

void CFindBuilder::OnTick() {
    const int nWanted = m_finder.PrepareSome(m_data, CItemFinder::kSliceItems) ? kCheckIntervalMs
                                                                               : kSliceIntervalMs;
    if (nWanted != m_nIntervalMs) {
        m_nIntervalMs = nWanted;
        m_pTimer->Start(m_nIntervalMs);
    }
}

CDialogFind::CDialogFind(CPTree& tree, const CPasswordData& dataSet, CItemFinder& finder,
                         QWidget* pOwner)
    : CDialogBase(IDD_FIND, pOwner), m_tree(tree), m_data(dataSet), m_finder(finder),
      m_pModel(new CFindResultModel(dataSet, this)) {
    m_pList = GetItem<QListView>(IDC_FIND_LIST);
    m_pList->setModel(m_pModel);
    // A double click is taken where it reaches the list, its viewport: the view's own
    // doubleClicked comes only after a press on the same row, which a double click that
    // arrives alone (as the platform may send it, and as tests do) never had.
    m_pList->viewport()->installEventFilter(this);
    OnEditChange(IDC_FIND_TEXT, [this] { Search(); });
    // The find goes when the main window does (hidden on its close box or locked).
    if (pOwner) {
        pOwner->installEventFilter(this);
    }
    // The box hands the list's moves on (the list moves by itself when it has the focus).
    GetDlgItem(IDC_FIND_TEXT)->installEventFilter(this);
}

CDialogFind::~CDialogFind() = default;

const std::vector<std::int32_t>& CDialogFind::GetResults() const {
    return m_pModel->Results();
}

int CDialogFind::GetCurrentRow() const {
    const QModelIndex index = m_pList->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void CDialogFind::Open() {
    Refresh();
    if (!m_bPlaced) {
        m_bPlaced = true;
        PlaceBesideOwner();
    }
    show();
    raise();
    activateWindow();
    GotoDlgCtrl(IDC_FIND_TEXT);
}

void CDialogFind::PlaceBesideOwner() {
    QWidget* pOwner = parentWidget();
    if (!pOwner || !pOwner->isVisible() || !pOwner->screen()) {
        return;
    }
    // Positions of windows are those of their frames; this window's frame is taken to be
    // as thick as the main window's.
    const QRect owner = pOwner->frameGeometry();
    const QRect inner = pOwner->geometry();
    const QSize szFrame((inner.left() - owner.left()) + (owner.right() - inner.right()),
                        (inner.top() - owner.top()) + (owner.bottom() - inner.bottom()));
    // The panel the find must leave clear: the main window's detail panel, or the whole
    // owner when it has none.
    QRect rcPanel = owner;
    if (auto* pDialog = qobject_cast<CDialogBase*>(pOwner)) {
        if (const QWidget* pFrame = pDialog->GetDlgItem(IDC_PANEL_FRAME)) {
            rcPanel = QRect(pFrame->mapToGlobal(QPoint(0, 0)), pFrame->size());
        }
    }
    const QSize szClient = ClientArea()->size();
    const std::optional<QRect> place =
        PlaceFindWindow(pOwner->screen()->availableGeometry(), owner, rcPanel, szClient + szFrame,
                        LeastClientSize() + szFrame);
    if (!place) {
        return; // no room anywhere beside the panel: where the window system puts it
    }
    if (place->size() != szClient + szFrame) {
        FitClient(place->size() - szFrame);
    }
    move(place->topLeft());
}

QSize CDialogFind::LeastClientSize() const {
    // The box and the count whole, and a list of a few rows: half the template's height.
    const QRect rcList = GetDlgItem(IDC_FIND_LIST)->geometry();
    return QSize(ClientArea()->width() / 2, ClientArea()->height() / 2)
        .expandedTo(QSize(rcList.left() * 2 + 1, rcList.top() + rcList.left() + 1));
}

void CDialogFind::FitClient(const QSize& szClient) {
    // The controls keep their margins to the window's edges; the list takes what remains
    // below the box and the count.
    const int nMargin = GetDlgItem(IDC_FIND_LIST)->geometry().left();
    const int nWidth = szClient.width() - 2 * nMargin;
    for (const int nId : {IDC_FIND_TEXT, IDC_FIND_COUNT, IDC_FIND_LIST}) {
        QWidget* pControl = GetDlgItem(nId);
        QRect rc = pControl->geometry();
        rc.setWidth(nWidth);
        if (nId == IDC_FIND_LIST) {
            rc.setHeight(szClient.height() - rc.top() - nMargin);
        }
        pControl->setGeometry(rc);
    }
    ClientArea()->setFixedSize(szClient);
    adjustSize();
}

void CDialogFind::Search() {
    const QString strText = GetDlgItemText(IDC_FIND_TEXT);
    const int nRow = GetCurrentRow();
    const std::int32_t nCurrentID =
        nRow >= 0 ? GetResults()[static_cast<std::size_t>(nRow)] : std::int32_t{0};
    std::vector<std::int32_t> ids = m_finder.Find(m_data, strText.toStdU16String());
    m_strSearched = strText;
    m_nSearchedRevision = m_data.GetRevision();

    const auto it = std::find(ids.begin(), ids.end(), nCurrentID);
    const int nNewRow = ids.empty() ? -1 : it != ids.end() ? static_cast<int>(it - ids.begin()) : 0;
    const std::size_t nCount = ids.size();
    m_pModel->SetResults(std::move(ids));
    SetCurrentRow(nNewRow);

    QString strCount;
    if (nCount > 0) {
        // With the locale's group separators ("100,000件").
        strCount = LoadString(IDS_FIND_COUNT).arg(QLocale().toString(qulonglong(nCount)));
    } else if (!CItemFinder::SplitQuery(strText.toStdU16String()).empty()) {
        strCount = LoadString(IDS_FIND_NONE);
    }
    SetDlgItemText(IDC_FIND_COUNT, strCount);
}

void CDialogFind::Refresh() {
    if (m_nSearchedRevision != m_data.GetRevision() ||
        m_strSearched != GetDlgItemText(IDC_FIND_TEXT)) {
        Search();
    }
}

void CDialogFind::SetCurrentRow(int nRow) {
    if (nRow < 0) {
        m_pList->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex index = m_pModel->index(nRow, 0);
    m_pList->setCurrentIndex(index);
    m_pList->scrollTo(index);
}

bool CDialogFind::GoToRow(int nRow) {
    Refresh();
    const std::vector<std::int32_t>& ids = GetResults();
    if (nRow < 0 || nRow >= static_cast<int>(ids.size())) {
        return false;
    }
    SetCurrentRow(nRow);
    return SelectInTree(ids[static_cast<std::size_t>(nRow)]);
}

bool CDialogFind::SelectInTree(std::int32_t nID) {
    CPTreeNode* pNode = FindItemNode(nID);
    if (!pNode) {
        return false;
    }
    // As a click: the owner may refuse, and only an allowed move opens and scrolls.
    if (!m_tree.SelectItem(pNode)) {
        return false;
    }
    m_tree.EnsureVisible(pNode);
    return true;
}

CPTreeNode* CDialogFind::FindItemNode(std::int32_t nID) const {
    const CPasswordItem item = m_data.FindItem(nID);
    if (item.m_nID != nID) {
        return nullptr;
    }
    // The item's groups, from its own up to the top level.
    std::vector<std::int32_t> chain;
    std::int32_t nGroupID = item.m_nGroupID;
    std::size_t nLeft = m_data.GetGroups().size();
    while (nGroupID > 0 && nLeft-- > 0) {
        chain.push_back(nGroupID);
        nGroupID = m_data.FindGroup(nGroupID).m_nParentID;
    }
    if (nGroupID != 0) {
        return nullptr; // deleted: its group, or one above it, is no longer in the tree
    }
    chain.insert(chain.begin(), nID);
    CPTreeNode* pParent = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CPTreeNode* pFound = nullptr;
        const int nCount = m_tree.GetChildCount(pParent);
        for (int i = 0; i < nCount && !pFound; ++i) {
            CPTreeNode* pChild = m_tree.GetChildItem(pParent, i);
            if (CPTree::GetItemData(pChild) == *it) {
                pFound = pChild;
            }
        }
        if (!pFound) {
            return nullptr;
        }
        pParent = pFound;
    }
    return pParent;
}

bool CDialogFind::StepInTree(bool bForward) {
    Refresh();
    const std::vector<std::int32_t>& ids = GetResults();
    if (ids.empty()) {
        return false;
    }
    const int nCount = static_cast<int>(ids.size());
    const CPTreeNode* pSelected = m_tree.GetSelectedItem();
    const auto it =
        pSelected ? std::find(ids.begin(), ids.end(), CPTree::GetItemData(pSelected)) : ids.end();
    int nRow = 0;
    if (it == ids.end()) {
        nRow = bForward ? 0 : nCount - 1;
    } else {
        const int nAt = static_cast<int>(it - ids.begin());
        nRow = (nAt + (bForward ? 1 : nCount - 1)) % nCount;
    }
    return GoToRow(nRow);
}

void CDialogFind::OnDoubleClick(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // The item clicked, in the list of the text and the data set as they are now: where the
    // data set changed since the list was made, the item's row there, if it is still found.
    const std::int32_t nID = GetResults()[static_cast<std::size_t>(index.row())];
    Refresh();
    const std::vector<std::int32_t>& ids = GetResults();
    const auto it = std::find(ids.begin(), ids.end(), nID);
    if (it != ids.end()) {
        GoToRow(static_cast<int>(it - ids.begin()));
    }
}

void CDialogFind::OnOK() {
    Refresh();
    GoToRow(std::max(GetCurrentRow(), 0));
}

void CDialogFind::OnCancel() {
    hide();
    if (QWidget* pOwner = parentWidget(); pOwner && pOwner->isVisible()) {
        pOwner->activateWindow();
        m_tree.setFocus(Qt::OtherFocusReason);
    }
}

bool CDialogFind::OnSysClose() {
    OnCancel();
    return true;
}

void CDialogFind::keyPressEvent(QKeyEvent* pEvent) {
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers() & ~Qt::KeypadModifier;
    if (pEvent->key() == Qt::Key_F3 &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        StepInTree(modifiers == Qt::NoModifier);
        return;
    }
    CDialogBase::keyPressEvent(pEvent);
}

bool CDialogFind::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == GetDlgItem(IDC_FIND_TEXT) && pEvent->type() == QEvent::KeyPress) {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if ((pKey->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            MoveInList(pKey->key())) {
            return true;
        }
    }
    if (pWatched == m_pList->viewport() && pEvent->type() == QEvent::MouseButtonDblClick) {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (pMouse->button() == Qt::LeftButton) {
            OnDoubleClick(m_pList->indexAt(pMouse->position().toPoint()));
            return true;
        }
    }
    if (pWatched == parentWidget() && pEvent->type() == QEvent::Hide && isVisible()) {
        hide();
    }
    return CDialogBase::eventFilter(pWatched, pEvent);
}

bool CDialogFind::MoveInList(int nKey) {
    const int nPage =
        std::max(1, m_pList->viewport()->height() / std::max(1, m_pList->sizeHintForRow(0)));
    int nMove = 0;
    switch (nKey) {
    case Qt::Key_Up:
        nMove = -1;
        break;
    case Qt::Key_Down:
        nMove = 1;
        break;
    case Qt::Key_PageUp:
        nMove = -nPage;
        break;
    case Qt::Key_PageDown:
        nMove = nPage;
        break;
    default:
        return false;
    }
    Refresh();
    const int nCount = static_cast<int>(GetResults().size());
    if (nCount > 0) {
        const int nRow = GetCurrentRow();
        SetCurrentRow(std::clamp(nRow < 0 ? 0 : nRow + nMove, 0, nCount - 1));
    }
    return true;
}
