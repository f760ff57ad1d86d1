// What assistive technology is told of the window, through Qt's own
// accessibility interfaces: the name of every control, the panels' captions
// and the "Data" indicator's state in words, the list lines, and the events
// that tell a screen reader that something changed.
//
// Qt raises those events only while assistive technology listens, which the
// offscreen platform never reports: the event tests skip there, and CTest
// runs this program a second time on the real accessibility bus under Xvfb
// (test_window_accessibility_on_bus). The end-to-end test e2e_screen_reader
// reads the running program through the bus as a screen reader does.

#include "windowtest.h"

#include <QAccessible>
#include <QGroupBox>
#include <QListWidget>

#include <cerrno>
#include <set>

using namespace cardstore;

namespace {

QAccessibleInterface *Accessible(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

QString Name(QObject *object) { return Accessible(object)->text(QAccessible::Name); }
QString Description(QObject *object) { return Accessible(object)->text(QAccessible::Description); }

// What a screen reader reads for list line `line`: the name of the list's
// cell, as the list's accessible table gives it.
QString SpokenLine(TListBox *list, int line)
{
    QAccessibleTableInterface *table = Accessible(list)->tableInterface();
    if (!table)
        return QStringLiteral("<no table>");
    QAccessibleInterface *cell = table->cellAt(line, 0);
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell %1>").arg(line);
}

// Every event sent to assistive technology, as (object name, event type,
// detail), recorded while a TEventLog lives.
struct TEvent {
    QString object;
    QAccessible::Event type;
    QString detail;
};

class TEventLog {
public:
    TEventLog()
    {
        s_events.clear();
        m_previous = QAccessible::installUpdateHandler(record);
    }
    ~TEventLog() { QAccessible::installUpdateHandler(m_previous); }

    // The events of one kind sent for one object.
    QStringList of(const QString &object, QAccessible::Event type) const
    {
        QStringList details;
        for (const TEvent &e : s_events) {
            if (e.object == object && e.type == type)
                details << e.detail;
        }
        return details;
    }
    bool has(const QString &object, QAccessible::Event type) const { return !of(object, type).isEmpty(); }
    QString last(const QString &object, QAccessible::Event type) const
    {
        const QStringList details = of(object, type);
        return details.isEmpty() ? QStringLiteral("<none>") : details.last();
    }

private:
    static void record(QAccessibleEvent *event)
    {
        QObject *object = event->object();
        QString detail;
        switch (event->type()) {
        case QAccessible::StateChanged: {
            const QAccessible::State changed =
                static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
            if (changed.checked)
                detail += QStringLiteral("checked ");
            if (changed.disabled)
                detail += QStringLiteral("disabled ");
            break;
        }
        case QAccessible::TextUpdated:
            detail = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
            break;
        case QAccessible::TextInserted:
            detail = static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
            break;
        case QAccessible::NameChanged:
        case QAccessible::DescriptionChanged:
            if (QAccessibleInterface *iface = event->accessibleInterface())
                detail = iface->text(event->type() == QAccessible::NameChanged ? QAccessible::Name
                                                                               : QAccessible::Description);
            break;
        case QAccessible::TableModelChanged: {
            auto *change = static_cast<QAccessibleTableModelChangeEvent *>(event);
            detail = QStringLiteral("%1:%2-%3")
                         .arg(change->modelChangeType())
                         .arg(change->firstRow())
                         .arg(change->lastRow());
            break;
        }
        default: break;
        }
        s_events.push_back({object ? object->objectName() : QString(), event->type(), detail});
    }

    static inline std::vector<TEvent> s_events;
    QAccessible::UpdateHandler m_previous = nullptr;
};

TCard Dupont() { return MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Anne"}, {cfTel1, "0123456789"}}); }

std::unique_ptr<TCardTable> BaseTable()
{
    auto table = NewTable();
    table->card(1) = Dupont();
    table->card(3) = MakeCard({{cfNom, "Martin"}, {cfRue, "rue Haute"}});
    table->card(5) = MakeCard({{cfDesignation, "Boulangerie"}});
    return table;
}

} // namespace

class TestAccessibility : public TWindowTest {
    Q_OBJECT

protected:
    std::unique_ptr<TCardTable> makeFixture() const override { return BaseTable(); }

private slots:
    void controlNames_data();
    void controlNames();
    void namesTellControlsApart();
    void panelRoles_data();
    void panelRoles();
    void clockAndDate();
    void clockAnnounced();
    void listLines_data();
    void listLines();
    void listLineFollowsTheCard();
    void foundFieldAnnounced();
    void eventsAfterRefresh();
    void refreshReportsEachLineOnce();
    void eventsAfterCopyAndPaste();
    void eventsAfterSearchHit();
    void dataIndicator_data();
    void dataIndicator();
};

#define SKIP_UNLESS_LISTENED_TO() \
    if (!QAccessible::isActive()) \
    QSKIP("no assistive technology listens here: run on the accessibility bus")

void TestAccessibility::controlNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");

    static const char *const captions[] = {
        "Désignation", "Commentaire", "Catégorie",   "Nom",         "Prénom", "Rue",   "Ville & Pays",
        "Téléphone 1", "Téléphone 2", "Téléphone 3", "Téléphone 4", "Mail 1", "Mail 2"};
    for (int f = 1; f <= FieldCount; ++f) {
        const QString box = QString::asprintf("Ed%02d", f);
        QTest::newRow(qPrintable(box)) << box << QString::fromUtf8(captions[f - 1]);
        const QString label = QString::asprintf("Pn%02d", f);
        QTest::newRow(qPrintable(label)) << label << QString::fromUtf8(captions[f - 1]);
    }
    const std::pair<const char *, const char *> others[] = {
        {"Edit1", "Lignes"},
        {"Edit2", "Occup."},
        {"Edit3", "Libres"},
        {"Panel3", "Data"},
        {"ListBox1", "Liste des fiches"},
        {"EdRech", "Recherche"},
        {"SpeedButton1", "Sauver"},
        {"SpeedButton2", "Effacer"},
        {"SpeedButton3", "Inserrer"},
        {"SpeedButton4", "Supprimer"},
        {"SpeedButton5", "Monter fiche"},
        {"SpeedButton6", "Copier"},
        {"SpeedButton7", "Coller"},
        {"SpeedButton8", "Recherche"},
        {"SpeedButton9", "Descendre fiche"},
        {"SpeedButton10", "Annuler les modifications"},
        {"SpeedButton11", "Es Téléphone 1"},
        {"SpeedButton12", "Es Téléphone 2"},
        {"SpeedButton13", "Es Téléphone 3"},
        {"SpeedButton14", "Es Téléphone 4"},
        {"CheckBox1", "Maj/Min"},
        {"CheckBox4", "Copie en mémoire"},
        {"GroupBox1", "Fiche courante"},
    };
    for (const auto &[control, name] : others)
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromUtf8(name);
}

void TestAccessibility::controlNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QObject *object = window()->findChild<QObject *>(control);
    QVERIFY2(object, qPrintable(control));
    QCOMPARE(Name(object), name);
}

// Every control a user can act on or read has a name, and no two of one kind
// share it, so a listener can tell each from the others.
void TestAccessibility::namesTellControlsApart()
{
    std::set<std::pair<int, QString>> seen;
    QStringList faults;
    const QList<QWidget *> widgets = window()->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Qt's own inner controls (the menu bar's extension button) are Qt's.
        if (widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (!qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QLineEdit *>(widget) &&
            !qobject_cast<QListWidget *>(widget))
            continue;
        QAccessibleInterface *iface = Accessible(widget);
        const QString name = iface->text(QAccessible::Name);
        if (name.trimmed().isEmpty())
            faults << widget->objectName() + QStringLiteral(" has no name");
        else if (!seen.insert({int(iface->role()), name}).second)
            faults << widget->objectName() + QStringLiteral(" shares its name ") + name;
    }
    QCOMPARE(faults, QStringList());
    QCOMPARE(int(seen.size()), 13 + 3 + 1 + 1 + 14 + 2);
}

void TestAccessibility::panelRoles_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("role");
    for (const char *pane : {"Panel1", "Panel2", "Panel4", "Panel7", "Panel8"})
        QTest::newRow(pane) << QString::fromLatin1(pane) << int(QAccessible::Pane);
    for (const char *text : {"Pn01", "Pn13", "Panel3", "Panel5", "Panel6", "Panel9"})
        QTest::newRow(text) << QString::fromLatin1(text) << int(QAccessible::StaticText);
}

void TestAccessibility::panelRoles()
{
    QFETCH(QString, panel);
    QFETCH(int, role);
    QCOMPARE(int(Accessible(Panel(window(), qPrintable(panel)))->role()), role);
}

void TestAccessibility::clockAndDate()
{
    TPanel *clock = Panel(window(), "Panel5");
    TPanel *date = Panel(window(), "Panel9");
    QTRY_VERIFY(!clock->caption().isEmpty());
    QCOMPARE(Name(date), date->caption());
    QVERIFY(!date->caption().isEmpty());
    QCOMPARE(Description(clock), QStringLiteral("Heure"));
    QCOMPARE(Description(date), QStringLiteral("Date"));
}

void TestAccessibility::clockAnnounced()
{
    SKIP_UNLESS_LISTENED_TO();
    TPanel *clock = Panel(window(), "Panel5");
    // The clock is rewritten while the window is open; each new time is
    // announced under the clock's name.
    TEventLog events;
    const QString before = clock->caption();
    QTRY_VERIFY_WITH_TIMEOUT(clock->caption() != before, 3000);
    QCOMPARE(Name(clock), clock->caption());
    QVERIFY(events.of(QStringLiteral("Panel5"), QAccessible::NameChanged).contains(clock->caption()));
}

void TestAccessibility::listLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("filled card") << 0 << "Fiche 1 : Dupont Anne";
    QTest::newRow("empty card") << 1 << "Fiche 2, vide";
    QTest::newRow("surname only") << 2 << "Fiche 3 : Martin";
    // A card without a name is read by its designation, as its line shows it.
    QTest::newRow("no name, a designation") << 4 << "Fiche 5 : Boulangerie";
    QTest::newRow("last card") << 998 << "Fiche 999, vide";
}

void TestAccessibility::listLines()
{
    QFETCH(int, line);
    QFETCH(QString, spoken);
    TWdMain *w = window();
    reset(fixture(), 0);
    QCOMPARE(SpokenLine(List(w), line), spoken);
}

// The spoken line follows what the card holds as it is typed, cleared,
// pasted, inserted or moved, like the line on screen.
void TestAccessibility::listLineFollowsTheCard()
{
    TWdMain *w = window();
    TListBox *list = List(w);
    reset(fixture(), 1);
    Type(FieldEdit(w, 6), QStringLiteral("rue Basse"));
    QCOMPARE(SpokenLine(list, 1), QStringLiteral("Fiche 2, sans nom"));
    // Without a name, the designation is the line, as it is typed.
    Type(FieldEdit(w, 1), QStringLiteral("Garage"));
    QCOMPARE(LineText(list, 1), QStringLiteral("Garage"));
    QCOMPARE(SpokenLine(list, 1), QStringLiteral("Fiche 2 : Garage"));
    Type(FieldEdit(w, 4), QStringLiteral("Durand"));
    QCOMPARE(LineText(list, 1), QStringLiteral("Durand "));
    QCOMPARE(SpokenLine(list, 1), QStringLiteral("Fiche 2 : Durand"));
    Type(FieldEdit(w, 5), QStringLiteral("Léa"));
    QCOMPARE(SpokenLine(list, 1), QStringLiteral("Fiche 2 : Durand Léa"));

    // "Annuler les modifications" puts back the empty card.
    Button(w, "SpeedButton10")->click();
    QCOMPARE(SpokenLine(list, 1), QStringLiteral("Fiche 2, vide"));

    // A move rewrites the whole list: the numbers are the lines' own.
    ClickLine(list, 2);
    Button(w, "SpeedButton5")->click();
    QCOMPARE(SpokenLine(list, 1), QStringLiteral("Fiche 2 : Martin"));
    QCOMPARE(SpokenLine(list, 2), QStringLiteral("Fiche 3, vide"));

    // Clearing the card, answered Yes.
    TBoxAnswerer yes({QStringLiteral("&Oui")});
    Button(w, "SpeedButton2")->click();
    QCOMPARE(SpokenLine(list, 1), QStringLiteral("Fiche 2, vide"));
}

// A search hit names the found field on Panel6, and says so.
void TestAccessibility::foundFieldAnnounced()
{
    TWdMain *w = window();
    reset(fixture(), 1);
    TPanel *found = Panel(w, "Panel6");
    QCOMPARE(Name(found), QString());
    QCOMPARE(Description(found), QStringLiteral("Champ trouvé"));

    TEventLog events;
    TypeOver(LineEdit(w, "EdRech"), QStringLiteral("rue haute"));
    QTest::keyClick(LineEdit(w, "EdRech"), Qt::Key_Return);
    QCOMPARE(found->caption(), QStringLiteral("Rue"));
    QCOMPARE(Name(found), QStringLiteral("Rue"));
    if (QAccessible::isActive())
        QCOMPARE(events.last(QStringLiteral("Panel6"), QAccessible::NameChanged), QStringLiteral("Rue"));

    // Emptying the search box empties the panel, and says so too.
    TypeOver(LineEdit(w, "EdRech"), QString());
    QCOMPARE(Name(found), QString());
    if (QAccessible::isActive())
        QCOMPARE(events.last(QStringLiteral("Panel6"), QAccessible::NameChanged), QString());
}

// Qt's own widgets report their changes; these are the ones a command makes
// without the user typing: a rewritten list, a paste, a search hit.
void TestAccessibility::eventsAfterRefresh()
{
    SKIP_UNLESS_LISTENED_TO();
    TWdMain *w = window();
    reset(fixture(), 0);
    TEventLog events;
    Button(w, "SpeedButton3")->click(); // Inserrer: a blank card 1, the rest moves down
    QCOMPARE(SpokenLine(List(w), 0), QStringLiteral("Fiche 1, vide"));
    QCOMPARE(SpokenLine(List(w), 1), QStringLiteral("Fiche 2 : Dupont Anne"));
    // Every rewritten line is reported as changed data of the list.
    const QString changed = QString::number(QAccessibleTableModelChangeEvent::DataChanged);
    const QStringList listChanges = events.of(QStringLiteral("ListBox1"), QAccessible::TableModelChanged);
    for (const char *lines : {"0-0", "1-1", "3-3"})
        QVERIFY2(listChanges.contains(changed + QLatin1Char(':') + QLatin1String(lines)), lines);
    // The boxes of the card shown were emptied, and said so.
    QVERIFY(events.has(QStringLiteral("Ed04"), QAccessible::TextUpdated) ||
            events.has(QStringLiteral("Ed04"), QAccessible::TextRemoved));
    QCOMPARE(Accessible(FieldEdit(w, 4))->text(QAccessible::Value), QString());
}

// What a screen reader says of a line costs no change of its own: a rewrite
// of the whole list reports each line once, as its text changes.
void TestAccessibility::refreshReportsEachLineOnce()
{
    SKIP_UNLESS_LISTENED_TO();
    TWdMain *w = window();
    reset(fixture(), 0);
    auto named = NewTable();
    for (int n = 1; n <= CardCount; ++n)
        SetCardField(named->card(n), cfNom, "Nom " + std::to_string(n));
    w->table() = *named;
    TEventLog events;
    w->RefreshCardList();
    const QStringList changes = events.of(QStringLiteral("ListBox1"), QAccessible::TableModelChanged);
    QCOMPARE(changes.size(), CardCount);
    QCOMPARE(changes.first(), QStringLiteral("%1:0-0").arg(QAccessibleTableModelChangeEvent::DataChanged));
    QCOMPARE(SpokenLine(List(w), 998), QStringLiteral("Fiche 999 : Nom 999"));
}

void TestAccessibility::eventsAfterCopyAndPaste()
{
    SKIP_UNLESS_LISTENED_TO();
    TWdMain *w = window();
    reset(fixture(), 0);
    TEventLog events;
    Button(w, "SpeedButton6")->click(); // Copier
    const QStringList tick = events.of(QStringLiteral("CheckBox4"), QAccessible::StateChanged);
    QVERIFY(tick.contains(QStringLiteral("disabled ")));
    QVERIFY(tick.contains(QStringLiteral("checked ")));
    QVERIFY(events.of(QStringLiteral("SpeedButton7"), QAccessible::StateChanged)
                .contains(QStringLiteral("disabled ")));
    QVERIFY(events.of(QStringLiteral("SpeedButton6"), QAccessible::StateChanged)
                .contains(QStringLiteral("disabled ")));
    QVERIFY(Accessible(Tick(w, "CheckBox4"))->state().checked);
    QVERIFY(!Accessible(Button(w, "SpeedButton7"))->state().disabled);

    ClickLine(List(w), 1);
    TEventLog pasted;
    Button(w, "SpeedButton7")->click(); // Coller, into the empty card 2
    QCOMPARE(SpokenLine(List(w), 1), QStringLiteral("Fiche 2 : Dupont Anne"));
    for (const char *box : {"Ed04", "Ed05", "Ed08"}) {
        QVERIFY2(pasted.has(QString::fromLatin1(box), QAccessible::TextUpdated) ||
                     pasted.has(QString::fromLatin1(box), QAccessible::TextInserted),
                 box);
    }
    QVERIFY(pasted.has(QStringLiteral("ListBox1"), QAccessible::TableModelChanged));
    QCOMPARE(Accessible(FieldEdit(w, 8))->text(QAccessible::Value), QStringLiteral("0123456789"));
    // The buffer is empty again: "Coller" and the tick are greyed, and say so.
    QVERIFY(pasted.of(QStringLiteral("SpeedButton7"), QAccessible::StateChanged)
                .contains(QStringLiteral("disabled ")));
    QVERIFY(Accessible(Button(w, "SpeedButton7"))->state().disabled);
    QVERIFY(Accessible(Tick(w, "CheckBox4"))->state().disabled);
}

void TestAccessibility::eventsAfterSearchHit()
{
    SKIP_UNLESS_LISTENED_TO();
    TWdMain *w = window();
    reset(fixture(), 1);
    TypeOver(LineEdit(w, "EdRech"), QStringLiteral("0123"));
    TEventLog events;
    QTest::keyClick(LineEdit(w, "EdRech"), Qt::Key_Return);
    QCOMPARE(List(w)->currentRow(), 0);
    for (const char *box : {"Ed04", "Ed05", "Ed08"}) {
        QVERIFY2(events.has(QString::fromLatin1(box), QAccessible::TextUpdated) ||
                     events.has(QString::fromLatin1(box), QAccessible::TextInserted),
                 box);
    }
    QVERIFY(events.has(QStringLiteral("Edit1"), QAccessible::TextUpdated) ||
            events.has(QStringLiteral("Edit1"), QAccessible::TextInserted));
    QCOMPARE(Accessible(LineEdit(w, "Edit1"))->text(QAccessible::Value), QStringLiteral("1"));
    QVERIFY(events.has(QStringLiteral("ListBox1"), QAccessible::Selection) ||
            events.has(QStringLiteral("ListBox1"), QAccessible::SelectionAdd) ||
            events.has(QStringLiteral("ListBox1"), QAccessible::Focus));
    QCOMPARE(events.last(QStringLiteral("Panel6"), QAccessible::NameChanged), QStringLiteral("Tel1"));
}

// The "Data" indicator tells its state in words, set with its colour.
void TestAccessibility::dataIndicator_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("state");
    QTest::newRow("loaded") << "loaded" << Ready << "fichier chargé";
    QTest::newRow("created") << "created" << Ready << "fichier chargé";
    QTest::newRow("creation declined") << "declined" << Red << "fichier non chargé";
    QTest::newRow("short file") << "short" << Red << "fichier non chargé";
    QTest::newRow("cannot be opened") << "unopenable" << Alert << "fichier impossible à ouvrir";
}

void TestAccessibility::dataIndicator()
{
    QFETCH(QString, situation);
    QFETCH(QColor, colour);
    QFETCH(QString, state);

    TTempCwd cwd;
    QStringList answers;
    if (situation == QLatin1String("loaded") || situation == QLatin1String("unopenable"))
        WriteDataFile(*BaseTable());
    if (situation == QLatin1String("short")) {
        WriteDataFile(*BaseTable());
        QFile::resize(cwd.file(QStringLiteral("Pavix.dat")), 1000);
    }
    if (situation == QLatin1String("created"))
        answers << QStringLiteral("&Oui");
    if (situation == QLatin1String("declined"))
        answers << QStringLiteral("&Non");
    TFaultHook refuseOpen([&situation](platform::TFileStep step) {
        return situation == QLatin1String("unopenable") && step == platform::TFileStep::OpenRead ? EACCES : 0;
    });

    TBoxAnswerer answerer(answers);
    std::unique_ptr<TWdMain> started;
    auto *before = new TWdMain;
    QCOMPARE(Description(Panel(before, "Panel3")), QStringLiteral("fichier non chargé"));
    delete before;

    TEventLog events;
    StartWindow(started);
    TPanel *data = Panel(started.get(), "Panel3");
    QCOMPARE(data->color(), colour);
    QCOMPARE(Name(data), QStringLiteral("Data"));
    QCOMPARE(Description(data), state);
    if (colour != Red && QAccessible::isActive())
        QCOMPARE(events.last(QStringLiteral("Panel3"), QAccessible::DescriptionChanged), state);
    started.reset();
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
