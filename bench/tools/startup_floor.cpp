// The floor of the program's start-up: a bare QApplication showing an empty
// QMainWindow of the main window's size. At its first paint it appends
// "painted" to the file its argument names, as the program does with
// TALLYRIN_STARTUP_MARK, and ends.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

class Window : public QMainWindow {
public:
    explicit Window(const char* mark)
        : m_mark(mark)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        const int fd = ::open(m_mark, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!::write(fd, "painted\n", std::strlen("painted\n"));
            ::close(fd);
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    const char* m_mark;
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    Window window(argv[1]);
    window.setWindowTitle("Tallyrin");
    window.resize(740, 490);
    window.show();
    return QApplication::exec();
}
