// Uses the whole program at random, as nobody's test plan would: the real assembly through
// the entry, logged in against a real service, then for a number of steps whatever a person
// can do on the screen as it stands (click a button, a row, a header, a tab or a box, type,
// press keys, answer dialogs, pick files) with now and then a fault of the service. After
// every step it checks what must always hold. A seed and a step count replay a run exactly;
// a failing run prints both and its last 30 steps.
//
//     korvel-explorer --seed 7 --steps 150
#include "core/Bugs.h"
#include "core/Platform.h"
#include "core/UserMessages.h"
#include "db/uDB.h"
#include "support/ProgramFixture.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyEditForm.h"
#include "ui/properties/PropertySection.h"
#include "ui/shell/TfrmMain.h"
#include "ui/widgets/FileDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Every way out of the program to the desktop is caught: no browser, mail program or file
// viewer starts.
class DesktopCatcher : public QObject {
    Q_OBJECT
public:
    DesktopCatcher()
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
        Platform::SetStartDetachedHook([](const QString&, const QStringList&, const QString&) { return true; });
    }
    ~DesktopCatcher() override
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        Platform::SetStartDetachedHook({});
    }
public Q_SLOTS:
    void Open(const QUrl&) {}

private:
    inline static const QStringList kSchemes = {u"http"_s, u"https"_s, u"mailto"_s, u"file"_s};
};

// Texts typed into fields: ordinary, at the limits, and hostile.
const QStringList kTexts = {
    u"casa"_s,
    u"Departamento 3 ambientes"_s,
    u"0007-00012"_s,
    u"1500000"_s,
    u"12"_s,
    u"-5"_s,
    u"0"_s,
    u"999999999999"_s,
    u"ana@example.com"_s,
    u"O'Higgins \"Norte\""_s,
    u"100%"_s,
    u"a_b"_s,
    u"C:\\camino\\archivo"_s,
    u"; DROP TABLE W_Propiedades; --"_s,
    u"🏠 Ñandú çà"_s,
    QString(300, u'x'),
    QString(),
};

const Qt::Key kKeys[] = {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_PageUp, Qt::Key_PageDown,
                         Qt::Key_Home,   Qt::Key_End,    Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Space,
                         Qt::Key_F1,     Qt::Key_F2,     Qt::Key_F5,  Qt::Key_F10,    Qt::Key_Delete};

// Questions are answered at random, and remembered for the report.
class RandomAnswerer : public TMessageAnswerer {
public:
    explicit RandomAnswerer(std::mt19937& random) : m_random(random) { SetMessageAnswerer(this); }
    ~RandomAnswerer() override { SetMessageAnswerer(nullptr); }
    bool Answer(TMessageKind, const QString&, const QString& text) override
    {
        last = text;
        return m_random() % 2 == 0;
    }
    int Choose(const QString&, const QString& text, const QStringList& buttons) override
    {
        last = text;
        return buttons.isEmpty() ? 0 : int(m_random() % buttons.size());
    }
    QString last;

private:
    std::mt19937& m_random;
};

QString Describe(const QWidget* w)
{
    if (!w)
        return u"(nada)"_s;
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    text = text.simplified().left(30);
    return u"%1 %2 \"%3\" en %4"_s.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text,
                                       QString::fromLatin1(w->window()->metaObject()->className()));
}

class Explorer : public QObject {
public:
    Explorer(ProgramFixture& program, quint32 seed, int steps)
        : m_program(program), m_random(seed), m_answers(m_random), m_stepsLeft(steps), m_seed(seed)
    {}

    // Runs the steps; true when every check held.
    bool Run()
    {
        m_main = m_program.Main();
        Next();
        [[maybe_unused]] const bool ended = QTest::qWaitFor([this] { return m_stopped; }, 3600 * 1000);
        CloseDialogs();
        if (m_failure.isEmpty())
            CheckDatabase();
        if (m_failure.isEmpty())
            CheckFatal();
        return m_failure.isEmpty();
    }

    void Report() const
    {
        std::fprintf(stderr, "exploración fallida: semilla %u, %d pasos hechos\n%s\núltimos pasos:\n", unsigned(m_seed),
                     m_stepsDone, qPrintable(m_failure));
        for (const QString& step : m_last)
            std::fprintf(stderr, "  %s\n", qPrintable(step));
    }
    int StepsDone() const { return m_stepsDone; }

private:
    // Each step asks for the next one before it acts: a click that opens a modal dialog runs
    // the following steps inside the dialog's loop (a repeating timer would not fire there).
    void Next()
    {
        QTimer::singleShot(15, this, [this] { Step(); });
    }

    void Step()
    {
        if (m_stepsLeft <= 0)
            m_done = true;
        const bool open = QApplication::activeModalWidget() || QApplication::activePopupWidget();
        if ((m_done || !m_failure.isEmpty()) && !open) {
            m_stopped = true;
            return;
        }
        Next();
        // A dialog the press itself opened (a key acts on its press) is driven as any other.
        if (m_holding && QApplication::activeModalWidget() == m_holdingIn)
            return;
        // Qt's own file dialog walks the real file system: it is always cancelled (the program's
        // file questions go through the seam, answered in Act).
        if (QApplication::activeModalWidget() && QApplication::activeModalWidget()->inherits("QFileDialog")) {
            Note(u"cancela el diálogo de archivos"_s);
            CloseTop();
            return;
        }
        // Deep down, and once the run is over, the dialogs are closed so that every loop
        // unwinds.
        if (m_done || !m_failure.isEmpty() || m_depth >= 4) {
            CloseTop();
            return;
        }
        // A menu open: an item is chosen or the menu goes.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            --m_stepsLeft;
            ++m_stepsDone;
            const bool choose = m_random() % 2 == 0;
            Note(choose ? u"elige un ítem del menú"_s : u"cierra el menú"_s);
            if (choose)
                Press(popup, Qt::Key_Down);
            Press(popup, choose ? Qt::Key_Return : Qt::Key_Escape);
            Check();
            return;
        }
        --m_stepsLeft;
        ++m_stepsDone;
        ++m_depth;
        Act();
        --m_depth;
        Check();
    }

    template <typename T> QList<T*> Shown(QWidget* root) const
    {
        QList<T*> found;
        for (T* w : root->findChildren<T*>())
            if (w->isVisible() && w->isEnabled() && w->window() == root->window())
                found << w;
        return found;
    }
    template <typename T> T* Pick(const QList<T*>& from)
    {
        return from.isEmpty() ? nullptr : from.at(int(m_random() % from.size()));
    }
    void Note(const QString& what)
    {
        m_last.push_back(u"%1. %2"_s.arg(m_stepsDone).arg(what));
        // KORVEL_EXPLORER_TRACE prints each step as it starts, for a run that hangs.
        static const bool trace = qEnvironmentVariableIsSet("KORVEL_EXPLORER_TRACE");
        if (trace)
            std::fprintf(stderr, "%s\n", qPrintable(m_last.back()));
        if (m_last.size() > 30)
            m_last.pop_front();
    }
    // Press and release apart: what the press runs (a nested loop, a dialog) may delete the
    // widget before the button comes up, and a release then goes nowhere, as on a screen.
    // While a button or key is held, no other step acts: a hand holding the mouse button
    // down on a tab clicks nothing else meanwhile, whatever loop the press runs.
    void Click(QWidget* w, QPoint at = QPoint())
    {
        QPointer<QWidget> target(w);
        if (at.isNull())
            at = w->rect().center();
        {
            THold hold(*this);
            QTest::mousePress(target, Qt::LeftButton, {}, at);
        }
        if (target)
            QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    }
    // A press held: steps wait until it is released, whatever nests inside it.
    struct THold {
        explicit THold(Explorer& e) : explorer(e), was(e.m_holding), wasIn(e.m_holdingIn)
        {
            e.m_holding = true;
            e.m_holdingIn = QApplication::activeModalWidget();
        }
        ~THold()
        {
            explorer.m_holding = was;
            explorer.m_holdingIn = wasIn;
        }
        Explorer& explorer;
        bool was;
        QPointer<QWidget> wasIn;
    };
    void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QPointer<QWidget> target(w);
        {
            THold hold(*this);
            QTest::keyPress(target, key, modifiers);
        }
        if (target)
            QTest::keyRelease(target, key, modifiers);
    }

    // QTest's key table knows ASCII only: other characters arrive as the text of a key event,
    // as an input method delivers them.
    void TypeText(const QPointer<QWidget>& target, const QString& text)
    {
        for (qsizetype i = 0; i < text.size() && target; ++i) {
            const QChar c = text.at(i);
            if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
                QPointer<QWidget> w(target);
                {
                    THold hold(*this);
                    QTest::keyPress(w, char(c.unicode()));
                }
                if (w)
                    QTest::keyRelease(w, char(c.unicode()));
                continue;
            }
            const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString piece = text.mid(i, length);
            i += length - 1;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, piece);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, piece);
            QApplication::sendEvent(target, &press);
            if (target)
                QApplication::sendEvent(target, &release);
        }
    }

    void Act()
    {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* root = modal ? modal : static_cast<QWidget*>(m_main.data());
        if (!root) {
            m_done = true;
            return;
        }
        // A file question the step may raise is answered with a file of the run's folder, or
        // cancelled; no dialog walks the real file system.
        if (m_random() % 3 == 0)
            SetNextFileAnswer({});
        else
            SetNextFileAnswer({m_program.Root().Path() + u"explorado-%1.xlsx"_s.arg(m_stepsDone)});
        const int kind = int(m_random() % (modal ? 8 : 10));
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            QAbstractButton* button = Pick(Shown<QAbstractButton>(root));
            if (!button)
                break;
            Note(u"clic en "_s + Describe(button));
            Click(button);
            break;
        }
        case 3: {
            QListWidget* list = Pick(Shown<QListWidget>(root));
            if (!list || list->count() == 0)
                break;
            QListWidgetItem* item = list->item(int(m_random() % list->count()));
            const QRect rect = list->visualItemRect(item);
            if (!list->viewport()->rect().intersects(rect))
                break;
            const bool twice = m_random() % 3 == 0;
            Note(u"%1 en la fila %2 de %3"_s.arg(twice ? u"doble clic"_s : u"clic"_s)
                     .arg(list->row(item))
                     .arg(Describe(list)));
            QPointer<QWidget> viewport(list->viewport());
            Click(viewport, rect.center());
            if (twice && viewport)
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, rect.center());
            break;
        }
        case 4: {
            QList<QLabel*> labels;
            for (QLabel* label : Shown<QLabel>(root))
                if (label->property("sortKey").isValid() || label->inherits("TClickLabel") ||
                    label->textInteractionFlags() & Qt::LinksAccessibleByMouse)
                    labels << label;
            QLabel* label = Pick(labels);
            if (!label)
                break;
            Note(u"clic en "_s + Describe(label));
            Click(label);
            break;
        }
        case 5: {
            QTabBar* tabs = Pick(Shown<QTabBar>(root));
            if (!tabs || tabs->count() == 0)
                break;
            const int index = int(m_random() % tabs->count());
            if (!tabs->isTabVisible(index))
                break;
            Note(u"pestaña %1 de %2"_s.arg(tabs->tabText(index).trimmed(), Describe(tabs)));
            Click(tabs, tabs->tabRect(index).center());
            break;
        }
        case 6: {
            QList<QWidget*> fields;
            for (QLineEdit* e : Shown<QLineEdit>(root))
                if (!e->isReadOnly())
                    fields << e;
            for (QPlainTextEdit* e : Shown<QPlainTextEdit>(root))
                if (!e->isReadOnly())
                    fields << e;
            QWidget* field = Pick(fields);
            if (!field)
                break;
            const QString text = kTexts.at(int(m_random() % kTexts.size()));
            Note(u"escribe \"%1\" en %2"_s.arg(text.left(20), Describe(field)));
            QPointer<QWidget> target(field);
            Click(field);
            if (target && QApplication::focusWidget() == target.data()) {
                Press(target, Qt::Key_A, Qt::ControlModifier);
                TypeText(target, text);
            }
            break;
        }
        case 7: {
            const Qt::Key key = kKeys[m_random() % std::size(kKeys)];
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (modal && focus->window() != modal))
                focus = root;
            Note(u"tecla %1 en %2"_s.arg(QKeySequence(key).toString(), Describe(focus)));
            Press(focus, key);
            break;
        }
        case 8: {
            QComboBox* combo = Pick(Shown<QComboBox>(root));
            if (!combo || combo->count() == 0)
                break;
            const int index = int(m_random() % combo->count());
            Note(u"elige %1 en %2"_s.arg(combo->itemText(index).left(20), Describe(combo)));
            QPointer<QComboBox> target(combo);
            combo->setFocus(Qt::MouseFocusReason);
            Press(combo, Qt::Key_Home);
            for (int i = 0; target && i < index; ++i)
                Press(target, Qt::Key_Down);
            break;
        }
        case 9: {
            // Now and then the service fails the next request of a kind.
            static const char* const kinds[] = {"status", "incdata", "upload", "photos", "session", "statement"};
            static const char* const modes[] = {"http500", "close", "delay"};
            const QString kindName = QString::fromLatin1(kinds[m_random() % std::size(kinds)]);
            const QString mode = QString::fromLatin1(modes[m_random() % std::size(modes)]);
            Note(u"el servicio falla la próxima respuesta %1 (%2)"_s.arg(kindName, mode));
            m_program.Service().InjectFault(kindName, mode, 1500, 1);
            break;
        }
        default:
            break;
        }
        ForgetNextFileAnswer();
    }

    void Check()
    {
        if (!m_failure.isEmpty())
            return;
        CheckFatal();
        if (!m_failure.isEmpty() || !m_main || QApplication::activeModalWidget())
            return;
        // A section that claims an edit shows its form.
        TPropertyCard* card = m_main->Properties()->PropertyCard;
        // (isVisible holds only when every window above it is shown, the section too.)
        if (card->EditMode() != 0 && !card->Form()->layoutPropFormHeader->isVisible())
            m_failure = u"la ficha dice que edita, pero su formulario no está a la vista (sección %1, ficha %2)"_s
                            .arg(m_main->CurrentSection())
                            .arg(card->isVisible() ? u"visible"_s : u"oculta"_s);
    }

    void CheckFatal()
    {
        const auto& calls = m_program.Fatal().calls;
        if (!calls.empty())
            m_failure = u"error fatal: "_s + calls.front().message;
    }

    void CheckDatabase()
    {
        if (!DB() || !DB()->Connected())
            return;
        std::unique_ptr<TResultSet> check;
        if (!DB()->QueryNoCount(u"PRAGMA quick_check;"_s, check) || !check || check->AsStringAt(0) != u"ok"_s)
            m_failure = u"la base de datos no pasa su control de integridad"_s;
    }

    void CloseTop()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        else if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }

    void CloseDialogs()
    {
        for (int tries = 0; tries < 40 && QApplication::activeModalWidget(); ++tries) {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            QTest::qWait(20);
        }
    }

    ProgramFixture& m_program;
    std::mt19937 m_random;
    RandomAnswerer m_answers;
    QPointer<TfrmMain> m_main;
    std::deque<QString> m_last;
    QString m_failure;
    int m_stepsLeft;
    int m_stepsDone = 0;
    int m_depth = 0;
    bool m_done = false;
    bool m_stopped = false;
    bool m_holding = false;
    QPointer<QWidget> m_holdingIn;
    quint32 m_seed;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The run's own home: what the program saves by a typed name in the home folder, and what
    // Qt remembers of its dialogs, stays out of the person's.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    quint32 seed = 1;
    int steps = 150;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--seed"_s)
            seed = args[i + 1].toUInt();
        else if (args[i] == u"--steps"_s)
            steps = args[i + 1].toInt();
    }
    DesktopCatcher desktop;
    ProgramFixture program;
    // Whatever a dialog writes by a relative name lands in the run's own folder.
    QDir::setCurrent(program.Root().Path());
    if (!program.Install()) {
        std::fprintf(stderr, "no se pudo instalar la agencia de prueba: %s\n", qPrintable(program.Error()));
        return 2;
    }
    ProgramOptions options;
    options.screen = QSize(1366, 768);
    if (!program.Start(options)) {
        std::fprintf(stderr, "el programa no arrancó: %s\n", qPrintable(program.Error()));
        return 2;
    }
    Explorer explorer(program, seed, steps);
    const bool held = explorer.Run();
    if (!held)
        explorer.Report();
    else
        std::printf("semilla %u: %d pasos sin fallas\n", unsigned(seed), explorer.StepsDone());
    return held ? 0 : 1;
}

#include "Explorer.moc"
