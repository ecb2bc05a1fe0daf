# Reads an SWF file with yaswfp (Debian's python3-yaswfp) and prints what the
# Flash tests compare, one line per item:
#   header <signature> <version> <file length> <xmin> <xmax> <ymin> <ymax> <rate> <frames>
#   <tag name> <fields...>
# DefineBitsJPEG2: yaswfp expects the JPEG right after the id and gives up on
# the FF D9 FF D8 form; the payload it keeps is checked here and, with a
# folder argument, its JPEG written there as <id>.jpg.
import os
import sys

from yaswfp import swfparser


def main():
    path = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else None
    with open(path, "rb") as fh:
        parser = swfparser.SWFParser(fh)
        trailing = fh.read()
    h = parser.header
    print("header", h.Signature, h.Version, h.FileLength, *h.FrameSize, h.FrameRate >> 8, h.FrameCount)
    for tag in parser.tags:
        name = tag.name
        if name == "SetBackgroundColor":
            print(name, *tag.BackgroundColor)
        elif name == "ShowFrame":
            print(name)
        elif name == "RemoveObject2":
            print(name, tag.Depth)
        elif name == "PlaceObject2":
            print(name, "move" if tag.PlaceFlagMove else "-", tag.Depth,
                  getattr(tag, "CharacterId", "-"),
                  "matrix" if tag.PlaceFlagHasMatrix else "-",
                  "cxform" if tag.PlaceFlagHasColorTransform else "-")
        elif name == "DefineShape3" and hasattr(tag, "Shapes"):
            s = tag.Shapes
            edges = sum(1 for r in s.ShapeRecords if r.name != "StyleChangeRecord")
            print(name, tag.ShapeId, *tag.ShapeBounds, "fills", len(s.FillStyles.FillStyles),
                  "lines", len(s.LineStyles.LineStyles), "bits", s.NumFillBits, s.NumlineBits,
                  "records", len(s.ShapeRecords), "edges", edges)
        elif name == "DefineBitsJPEG2":
            payload = tag.raw_payload
            ident = payload[0] | (payload[1] << 8)
            framed = payload[2:6] == b"\xff\xd9\xff\xd8" and payload[-2:] == b"\xff\xd9"
            print(name, ident, "framed" if framed else "unframed", len(payload))
            if folder and framed:
                with open(os.path.join(folder, "%d.jpg" % ident), "wb") as out:
                    out.write(payload[6:-2])
        else:
            print(name)
    print("end", len(trailing))


main()
