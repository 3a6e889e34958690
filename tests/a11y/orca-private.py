#!/usr/bin/python3
# Starts Orca as /usr/bin/orca does, but without its "one Orca per user" check: `orca --replace`
# ends every other Orca of the same user on the machine, so two desktops started side by side (two
# tests, a test beside a walk through the window) would silence each other. This one neither ends
# others nor is ended by them (its process is not named "orca").
#   usage: orca-private.py [DEBUG_FILE]     (DEBUG_FILE: Orca's debug log, everything)
import sys
sys.path.insert(1, '/usr/lib/python3/dist-packages')
from orca import debug, orca
if len(sys.argv) > 1:
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(sys.argv[1], 'w')
manager = orca.getSettingsManager()
manager.activate(None, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
