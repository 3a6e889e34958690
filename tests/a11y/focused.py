#!/usr/bin/python3
# Prints the item that has the focus in the active window of the desktop in $DISPLAY, as AT-SPI
# has it: its name and the names of its labels on the first line, its text (when it has one) on
# the second, as JSON. Asks no screen reader and presses no key: a test can look at a text field
# this way without a key that the program would act on should the screen reader, busy, let it
# through (Orca's "where am I" is keypad Enter, which accepts a file dialog).
#   usage: focused.py        (exit 1 when no item has the focus)
import json
import sys

import pyatspi

# Containers of many items that never hold a text field of their own (a board's 81 squares, a
# folder's files): not walked into.
LISTS = {pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE}


def focused(node, depth=0):
    if node is None or depth > 40:
        return None
    try:
        states = node.getState()
        if states.contains(pyatspi.STATE_FOCUSED):
            return node
        if node.getRole() in LISTS:
            return None
        for child in node:
            found = focused(child, depth + 1)
            if found is not None:
                return found
    except Exception:  # noqa: BLE001 - an item that went away meanwhile
        return None
    return None


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        for window in app or ():
            try:
                if not window.getState().contains(pyatspi.STATE_ACTIVE):
                    continue
            except Exception:  # noqa: BLE001
                continue
            item = focused(window)
            if item is None:
                continue
            names = [item.name or ""]
            for relation in item.getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                    names += [relation.getTarget(i).name or "" for i in range(relation.getNTargets())]
            try:
                text = item.queryText()
                content = text.getText(0, text.characterCount)
            except NotImplementedError:
                content = None
            print(json.dumps({"names": names, "text": content}, ensure_ascii=False))
            return 0
    return 1


sys.exit(main())
