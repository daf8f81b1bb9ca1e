#pragma once

#include <QImage>
#include <QThread>

#include <atomic>
#include <cstdint>

// Blurs one picture off the editor thread, for the background of a
// full-screen page, and hands it back by a signal (queued to the editor
// thread by the connection). It touches nothing but its own copy.
class BlurThread : public QThread {
    Q_OBJECT

public:
    explicit BlurThread(QImage picture, QObject* parent = nullptr);
    ~BlurThread() override;

    // Blur threads made and not yet deleted in the process.
    static int liveCount();

Q_SIGNALS:
    void imageGenerated(QImage picture);

protected:
    void run() override;

private:
    QImage m_picture;
    static std::atomic<int> s_live;
};

// The picture treatment of the blur thread, in its steps.
namespace pageBlur {

// The weights of the 5 x 5 window, 255 sqrt(1 - sqrt(dx^2 + dy^2) / (2 sqrt 2))
// truncated, and their sum with the corner-adjacent 116s counted as 117.
constexpr int kRadius = 2;
constexpr int kWeights[2 * kRadius + 1][2 * kRadius + 1] = {
    {0, 116, 138, 116, 0},
    {116, 180, 205, 180, 116},
    {138, 205, 255, 205, 138},
    {116, 180, 205, 180, 116},
    {0, 116, 138, 116, 0},
};
constexpr int kDivisor = 3283;
constexpr double kSaturationKept = 0.2;

// Kinds of vignette painted last.
enum Vignette { kOppositeCorners = 0, kRound = 1, kVignetteKinds = 6 };

// Every pixel with alpha keeps a fifth of its saturation; the result is ARGB32.
QImage desaturate(const QImage& picture);
// Each channel (alpha too) the weighted sum over the window, divided by
// kDivisor: missing neighbours at the border leave it darker. A picture
// without pixels or of another depth than 32 bits comes back unchanged.
QImage blur(const QImage& picture);
// kOppositeCorners darkens the top-left and bottom-right corners, kRound
// the rim; other kinds paint nothing.
void paintVignette(QImage& picture, int kind);
// Desaturate, blur, then the vignette of a kind drawn from the seed.
QImage treat(const QImage& picture, std::uint32_t seed);

} // namespace pageBlur
