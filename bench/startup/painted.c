/* Watches a rectangle of the X screen until something is drawn in it: at least MIN pixels
 * that differ by more than DELTA (in any colour channel) from the rectangle's most common
 * colour. Prints the CLOCK_MONOTONIC time (s) of the first such frame and exits 0; exits 1
 * after TIMEOUT seconds. Reads the screen through shared memory every INTERVAL ms.
 *
 *     painted X Y W H DELTA MIN INTERVAL_MS TIMEOUT_S
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return (int)((pixel >> shift) & mask);
}

/* Pixels of the image far from its most common colour (quantised to 5 bits a channel). */
static long ink(XImage* img, int delta) {
    static unsigned counts[1 << 15];
    memset(counts, 0, sizeof counts);
    int w = img->width, h = img->height;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned long p = XGetPixel(img, x, y);
            int r = channel(p, img->red_mask), g = channel(p, img->green_mask),
                b = channel(p, img->blue_mask);
            counts[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)]++;
        }
    unsigned best = 0;
    for (unsigned i = 1; i < (1u << 15); i++)
        if (counts[i] > counts[best]) best = i;
    int br = (int)((best >> 10) << 3) + 4, bg = (int)(((best >> 5) & 31) << 3) + 4,
        bb = (int)((best & 31) << 3) + 4;
    long n = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned long p = XGetPixel(img, x, y);
            if (abs(channel(p, img->red_mask) - br) > delta ||
                abs(channel(p, img->green_mask) - bg) > delta ||
                abs(channel(p, img->blue_mask) - bb) > delta)
                n++;
        }
    return n;
}

int main(int argc, char** argv) {
    if (argc != 9) {
        fprintf(stderr, "usage: painted X Y W H DELTA MIN INTERVAL_MS TIMEOUT_S\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    int delta = atoi(argv[5]);
    long min = atol(argv[6]);
    long interval_ns = atol(argv[7]) * 1000000L;
    double deadline = now() + atof(argv[8]);
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy || !XShmQueryExtension(dpy)) {
        fprintf(stderr, "painted: no display with shared memory images\n");
        return 2;
    }
    int screen = DefaultScreen(dpy);
    XShmSegmentInfo shm;
    XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen),
                                  ZPixmap, NULL, &shm, w, h);
    shm.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * h, IPC_CREAT | 0600);
    shm.shmaddr = img->data = shm.shmid < 0 ? (char*)-1 : shmat(shm.shmid, NULL, 0);
    if (shm.shmaddr == (char*)-1) {
        perror("painted: shared memory");
        return 2;
    }
    shm.readOnly = False;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
    int rc = 1;
    while (now() < deadline) {
        XShmGetImage(dpy, RootWindow(dpy, screen), img, x, y, AllPlanes);
        double at = now();
        if (ink(img, delta) >= min) {
            printf("painted %.6f\n", at);
            fflush(stdout);
            rc = 0;
            break;
        }
        struct timespec pause = {0, interval_ns};
        nanosleep(&pause, NULL);
    }
    XShmDetach(dpy, &shm);
    shmdt(shm.shmaddr);
    img->data = NULL; /* the segment, not Xlib's to free */
    XDestroyImage(img);
    XCloseDisplay(dpy);
    return rc;
}
