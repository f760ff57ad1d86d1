"""Prints where each named control of the main window's form lies, one line
each: NAME X Y WIDTH HEIGHT, in pixels of the client area (the window below
its menu bar). The form places every control by hand, relative to the
control holding it; the sums are made here, once, so that the end-to-end
tests click where the form puts a control. The first line is the client
area itself, "client 0 0 WIDTH HEIGHT".

    controls.py [FORM]    (default: src/window/wdmain.ui of this tree)
"""

import os
import sys
import xml.etree.ElementTree as ET


def rect_of(widget, prop):
    for p in widget.findall("property"):
        if p.get("name") == prop:
            box = p.find("rect")
            if box is None:
                box = p.find("size")
            if box is not None:
                return {child.tag: int(child.text) for child in box}
    return None


def walk(widget, x, y, out):
    for child in widget.findall("widget"):
        rect = rect_of(child, "geometry")
        if rect is None:
            continue
        cx, cy = x + rect["x"], y + rect["y"]
        out.append((child.get("name"), cx, cy, rect["width"], rect["height"]))
        walk(child, cx, cy, out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    form = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src", "window", "wdmain.ui")
    central = ET.parse(form).getroot().find(".//widget[@name='centralWidget']")
    size = rect_of(central, "minimumSize")
    out = [("client", 0, 0, size["width"], size["height"])]
    walk(central, 0, 0, out)
    for control in out:
        print("%s %d %d %d %d" % control)
    return 0


if __name__ == "__main__":
    sys.exit(main())
