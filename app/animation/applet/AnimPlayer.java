// The applet of the animation page: plays the numbered images
// <ImageName><n>.<ImageType>, n from 0 to NumImages - 1, at FPS frames a
// second, Repeat times, resting Pause milliseconds between plays.
// Compiled with: javac --release 8 AnimPlayer.java (the class file is kept
// beside this source and shipped by the program).
import java.applet.Applet;
import java.awt.Graphics;
import java.awt.Image;
import java.awt.MediaTracker;

public class AnimPlayer extends Applet implements Runnable {
    private Image[] images;
    private int current;
    private int fps = 10;
    private int repeat = 1;
    private int pause;
    private Thread player;

    private int number(String name, int fallback) {
        try {
            return Integer.parseInt(getParameter(name).trim());
        } catch (Exception e) {
            return fallback;
        }
    }

    public void init() {
        String name = getParameter("ImageName");
        String type = getParameter("ImageType");
        int count = Math.max(0, number("NumImages", 0));
        int width = number("Width", getSize().width);
        int height = number("Height", getSize().height);
        fps = Math.max(1, number("FPS", 10));
        repeat = Math.max(1, number("Repeat", 1));
        pause = Math.max(0, number("Pause", 0));
        resize(width, height);
        images = new Image[count];
        MediaTracker tracker = new MediaTracker(this);
        for (int i = 0; i < count; ++i) {
            images[i] = getImage(getDocumentBase(), name + i + "." + type);
            tracker.addImage(images[i], i);
        }
        try {
            tracker.waitForAll();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    public void start() {
        player = new Thread(this);
        player.start();
    }

    public void stop() {
        player = null;
    }

    public void run() {
        Thread self = Thread.currentThread();
        try {
            for (int pass = 0; pass < repeat && player == self; ++pass) {
                for (current = 0; current < images.length && player == self; ++current) {
                    repaint();
                    Thread.sleep(1000 / fps);
                }
                current = images.length - 1;
                if (pause > 0) Thread.sleep(pause);
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    public void update(Graphics g) {
        paint(g);
    }

    public void paint(Graphics g) {
        if (images != null && current >= 0 && current < images.length && images[current] != null)
            g.drawImage(images[current], 0, 0, this);
    }
}
