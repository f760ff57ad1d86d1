"""Reads the running Pavix window through the accessibility bus (AT-SPI),
with pyatspi, as a screen reader such as Orca does. Used by screen_reader.sh
and session_end.sh.

    screen_reader.py PID check STEP   checks what the window says at STEP
                                      (retrying for a few seconds, since the
                                      program answers as it gets to it);
                                      exits 1 with the faults otherwise
    screen_reader.py PID shows BOX TEXT
                                      waits until the text box BOX reads
                                      TEXT; exits 1 if it does not in time
    screen_reader.py PID watch        prints the program's events, one a line:
                                      type|role|name|detail, until killed
"""

import datetime
import os
import re
import sys
import time

import pyatspi

CAPTIONS = ["Désignation", "Commentaire", "Catégorie", "Nom", "Prénom", "Rue", "Ville & Pays",
            "Téléphone 1", "Téléphone 2", "Téléphone 3", "Téléphone 4", "Mail 1", "Mail 2"]
# Every control a user acts on or reads, by role and name, each once.
CONTROLS = (
    [("text", c) for c in CAPTIONS + ["Lignes", "Occup.", "Libres", "Recherche"]]
    + [("push button", b) for b in [
        "Sauver", "Effacer", "Inserrer", "Supprimer", "Monter fiche", "Descendre fiche", "Copier",
        "Coller", "Recherche", "Annuler les modifications", "Es Téléphone 1", "Es Téléphone 2",
        "Es Téléphone 3", "Es Téléphone 4"]]
    + [("check box", "Maj/Min"), ("check box", "Copie en mémoire"), ("list", "Liste des fiches")]
)
# The key of each tool button, as a screen reader announces it; the "Es"
# key belongs to the button of the telephone box that has the focus.
BUTTON_KEYS = {
    "Sauver": "Ctrl+S", "Effacer": "Ctrl+Shift+Backspace", "Inserrer": "Ctrl+N",
    "Supprimer": "Ctrl+Shift+Del", "Monter fiche": "Ctrl+Up", "Descendre fiche": "Ctrl+Down",
    "Copier": "Ctrl+Shift+C", "Coller": "Ctrl+Shift+V", "Annuler les modifications": "Ctrl+Shift+R",
    "Recherche": "F3",
}
GROUP_KEY = "Ctrl+Shift+E"
DAYS = ["Lundi", "Mardi", "Mecredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"]
DATA_STATES = {"declined": "fichier non chargé", "loaded": "fichier chargé"}


def slowness():
    """How much longer than on an idle machine a step may take: 1 and the
    last minute's load per processor, at most 5 (as lib.sh reckons it)."""
    return min(5.0, 1 + os.getloadavg()[0] / len(os.sched_getaffinity(0)))


def within(seconds, attempt):
    """Calls attempt() every 0.2 s until it returns no faults, for at most
    `seconds` on an idle machine, longer on a busy one; returns the last
    faults."""
    deadline = time.monotonic() + seconds * slowness()
    while True:
        faults = attempt()
        if not faults or time.monotonic() > deadline:
            return faults
        time.sleep(0.2)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def nodes(root):
    """Every node under root, the list's 999 lines left out (read by index)."""
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        if node.getRoleName() != "list":
            stack.extend(node.getChildAtIndex(i) for i in reversed(range(node.childCount)))


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return None


class Window:
    """One reading of the whole tree."""

    def __init__(self, app):
        self.all = [n for n in nodes(app) if n is not None]

    def find(self, role, name=None, description=None):
        return [n for n in self.all
                if n.getRoleName() == role and (name is None or n.name == name)
                and (description is None or n.description == description)]

    def one(self, role, name=None, description=None):
        found = self.find(role, name, description)
        if len(found) != 1:
            raise LookupError("%d nodes %s %r %r" % (len(found), role, name, description))
        return found[0]

    def box(self, name):
        return text_of(self.one("text", name))

    def list(self):
        return self.one("list", "Liste des fiches")

    def line(self, index):
        return self.list().getChildAtIndex(index).name

    def selected_line(self):
        # Qt's list is a one-column table to AT-SPI.
        rows = self.list().queryTable().getSelectedRows()
        if len(rows) != 1:
            return "<lines %s selected>" % (rows,)
        line = self.list().getChildAtIndex(rows[0])
        if not line.getState().contains(pyatspi.STATE_SELECTED):
            return "<line %d not in the selected state>" % rows[0]
        return line.name

    def focused(self):
        return [(n.getRoleName(), n.name) for n in self.all
                if n.getState().contains(pyatspi.STATE_FOCUSED)]


def key_binding(node):
    """The key binding of a button's press action, None without one."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click"):
            return action.getKeyBinding(i)
    return None


def check_keys(w, faults, phone):
    """Every tool button's key; the "Es" key on the button of Téléphone
    `phone` alone (0: on none). A greyed button offers no action, and so no
    key, until it is enabled again."""
    for name, key in BUTTON_KEYS.items():
        button = w.one("push button", name)
        enabled = button.getState().contains(pyatspi.STATE_ENABLED)
        expect(faults, "key of %r" % name, key_binding(button), key if enabled else None)
    for i in range(1, 5):
        expect(faults, "key of 'Es Téléphone %d'" % i,
               key_binding(w.one("push button", "Es Téléphone %d" % i)), GROUP_KEY if i == phone else "")


def expect(faults, what, actual, expected):
    if actual != expected:
        faults.append("%s: %r, expected %r" % (what, actual, expected))


def check_names(w, faults):
    seen = {}
    for node in w.all:
        role = node.getRoleName()
        if role in ("text", "push button", "check box", "list"):
            if not node.name.strip():
                faults.append("a %s without a name" % role)
            seen[(role, node.name)] = seen.get((role, node.name), 0) + 1
    for control in CONTROLS:
        expect(faults, "%s %r" % control, seen.get(control, 0), 1)
    for caption in CAPTIONS:
        expect(faults, "row caption %r" % caption, len(w.find("label", caption)), 1)


def check_clock_and_date(w, faults):
    clock = w.one("label", description="Heure").name
    if not re.fullmatch(r"\d\d:\d\d:\d\d", clock):
        faults.append("clock reads %r" % clock)
    else:
        now = datetime.datetime.now()
        shown = datetime.datetime.combine(now.date(), datetime.time.fromisoformat(clock))
        if abs((now - shown).total_seconds()) > 5:
            faults.append("clock reads %s at %s" % (clock, now.time()))
    date = w.one("label", description="Date").name
    today = datetime.date.today()
    if not date.startswith(DAYS[today.weekday()]) or str(today.year) not in date:
        faults.append("date line reads %r on %s" % (date, today))


def check(app, step):
    w = Window(app)
    faults = []
    # Two labels read "Data": the caption, and the indicator, which has a state.
    data = [n for n in w.find("label", "Data") if n.description]
    expect(faults, "Data indicators", len(data), 1)
    if step in DATA_STATES and data:
        expect(faults, "Data indicator", data[0].description, DATA_STATES[step])
    found = w.one("label", description="Champ trouvé")
    if step == "declined":
        check_names(w, faults)
        check_clock_and_date(w, faults)
        expect(faults, "counters", [w.box("Lignes"), w.box("Occup."), w.box("Libres")], ["1", "0", "999"])
        expect(faults, "lines 1, 999", [w.line(0), w.line(998)], ["Fiche 1, vide", "Fiche 999, vide"])
        expect(faults, "found field", found.name, "")
    elif step == "loaded":
        check_names(w, faults)
        expect(faults, "counters", [w.box("Lignes"), w.box("Occup."), w.box("Libres")], ["1", "2", "997"])
        expect(faults, "lines 1 to 5", [w.line(i) for i in range(5)],
               ["Fiche 1, vide", "Fiche 2, vide", "Fiche 3 : Dupont Anne", "Fiche 4, vide",
                "Fiche 5 : Boulangerie"])
        expect(faults, "selected line", w.selected_line(), "Fiche 1, vide")
    elif step == "found":
        expect(faults, "found field", found.name, "Tel1")
        expect(faults, "Lignes", w.box("Lignes"), "3")
        expect(faults, "Nom, Téléphone 1", [w.box("Nom"), w.box("Téléphone 1")], ["Dupont", "0123456789"])
        expect(faults, "selected line", w.selected_line(), "Fiche 3 : Dupont Anne")
        expect(faults, "focus", w.focused(), [("text", "Recherche")])
    elif step == "clicked":
        expect(faults, "Lignes", w.box("Lignes"), "5")
        expect(faults, "Désignation", w.box("Désignation"), "Boulangerie")
        expect(faults, "selected line", w.selected_line(), "Fiche 5 : Boulangerie")
        expect(faults, "focus", w.focused(), [("text", "Nom")])
    elif step == "copied":
        tick = w.one("check box", "Copie en mémoire").getState()
        expect(faults, "copy tick checked, enabled",
               [tick.contains(pyatspi.STATE_CHECKED), tick.contains(pyatspi.STATE_ENABLED)], [True, True])
        expect(faults, "Coller enabled",
               w.one("push button", "Coller").getState().contains(pyatspi.STATE_ENABLED), True)
        check_keys(w, faults, 0)
    elif step == "pasted":
        expect(faults, "Lignes", w.box("Lignes"), "2")
        expect(faults, "Désignation", w.box("Désignation"), "Boulangerie")
        expect(faults, "line 2", w.line(1), "Fiche 2 : Boulangerie")
        expect(faults, "Coller enabled",
               w.one("push button", "Coller").getState().contains(pyatspi.STATE_ENABLED), False)
    elif step == "moved":
        expect(faults, "lines 1 to 5", [w.line(i) for i in range(5)],
               ["Fiche 1, vide", "Fiche 2 : Dupont Anne", "Fiche 3 : Boulangerie", "Fiche 4, vide",
                "Fiche 5 : Boulangerie"])
        expect(faults, "Lignes", w.box("Lignes"), "3")
        expect(faults, "selected line", w.selected_line(), "Fiche 3 : Boulangerie")
    elif step == "keys":
        check_keys(w, faults, 0)
        expect(faults, "focus", w.focused(), [("text", "Recherche")])
    elif step == "keys in Téléphone 2":
        check_keys(w, faults, 2)
        expect(faults, "focus", w.focused(), [("text", "Téléphone 2")])
    else:
        faults.append("no step %r" % step)
    return faults


def read_window(pid, reading):
    """The faults of reading(app) on the application of process pid."""
    app = application(pid)
    if app is None:
        return ["no application of process %d" % pid]
    try:
        return reading(app)
    except LookupError as error:
        return [str(error)]


def run_check(pid, step):
    faults = within(10, lambda: read_window(pid, lambda app: check(app, step)))
    for fault in faults:
        print("%s: %s" % (step, fault), file=sys.stderr)
    return 1 if faults else 0


def run_shows(pid, box, text):
    def shows(app):
        faults = []
        expect(faults, box, Window(app).box(box), text)
        return faults

    faults = within(10, lambda: read_window(pid, shows))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


def watch(pid):
    def printed(event):
        try:
            if event.source.get_process_id() != pid:
                return
            role, name = event.source.getRoleName(), event.source.name
        except Exception:  # the source may be gone already
            return
        detail = event.any_data if isinstance(event.any_data, (str, int)) else ""
        print("%s|%s|%s|%s|%s" % (event.type, role, name, event.detail1, detail), flush=True)

    pyatspi.Registry.registerEventListener(
        printed, "object:property-change:accessible-name", "object:property-change:accessible-description",
        "object:state-changed", "object:text-changed", "object:visible-data-changed")
    print("watching", flush=True)
    pyatspi.Registry.start()


def main():
    pid = int(sys.argv[1])
    if sys.argv[2] == "check":
        return run_check(pid, sys.argv[3])
    if sys.argv[2] == "shows":
        return run_shows(pid, sys.argv[3], sys.argv[4])
    if sys.argv[2] == "watch":
        return watch(pid)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
