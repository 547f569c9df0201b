# Prints, as "#rrggbb", the colour of one pixel of an X window:
#   python3 window_pixel.py WINDOW-ID X Y
# The end-to-end tests read what an outside window shows with it, since no
# driver reaches those windows' pages. Only the X library is used, through
# ctypes, so nothing is installed for it.
import ctypes
import sys

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window, x, y = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3])
image = x11.XGetImage(display, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
if not image:
    sys.exit("cannot read the window")
print("#%06x" % (x11.XGetPixel(image, 0, 0) & 0xFFFFFF))
