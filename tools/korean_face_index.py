"""Prints the index of the face "Noto Sans CJK KR" inside a Noto Sans CJK font collection."""
import sys

from fontTools.ttLib import TTCollection

for index, font in enumerate(TTCollection(sys.argv[1]).fonts):
    if font["name"].getDebugName(1) == "Noto Sans CJK KR":
        print(index)
        break
else:
    sys.exit("no Noto Sans CJK KR face in " + sys.argv[1])
