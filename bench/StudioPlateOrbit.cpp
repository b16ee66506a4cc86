#include "Crystal.h"
#include "CrystalView3d.h"
#include "SolidFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The studio's 3D view while it orbits a flat crystal shown as a plate of ice, and what a frame
// of growth costs it (the plate's thickness read, and the chunks whose cells changed re-meshed).
//   studio_plate_orbit [model[/preset]] [size] [steps] [frames] [ice|faces] [picture.png]
//   (gg, 200, 2000, 300, ice): size is the radius of a disc model, else the side of a square
//   lattice; on the X server named by DISPLAY, LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software
//   renderer.
// The crystal grows for steps ticks (or to its end), handing the view a frame every 20 ticks as
// the studio would; then the view turns 1.2 degrees a frame, each frame painted and finished
// (glFinish) before the next, in an 800 x 600 window. The last frame is saved when a picture is
// named.
int main(int argc, char* argv[]) {
    const std::string named = argc > 1 ? argv[1] : "gg";
    const std::string model = named.substr(0, named.find('/'));
    const std::string preset =
        named.find('/') == std::string::npos ? std::string() : named.substr(named.find('/') + 1);
    const int size = argc > 2 ? std::atoi(argv[2]) : 200;
    const int steps = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int frames = argc > 4 ? std::atoi(argv[4]) : 300;
    QApplication application(argc, argv);

    TCrystalSetup setup;
    setup.Model = FindModel(model);
    if (setup.Model == nullptr || setup.Model->Dimensions != 2) {
        std::fprintf(stderr, "no flat model '%s'\n", model.c_str());
        return 2;
    }
    setup.Precision = setup.Model->DefaultPrecision;
    setup.Values = TCrystalSetup::DefaultValues(*setup.Model);
    if (!preset.empty()) {
        const auto values = setup.Model->PresetValues(preset);
        if (!values) {
            std::fprintf(stderr, "no preset '%s'\n", preset.c_str());
            return 2;
        }
        for (std::size_t i = 0; i < values->size(); ++i)
            setup.Values[i] = {(*values)[i], 0};
    }
    if (const auto radius = setup.Model->ParameterIndex("radius")) {
        setup.Values[*radius] = {std::to_string(size), 0};
        setup.Lattice = TLatticeKind::Hex;
    } else {
        setup.Cols = setup.Rows = size;
    }
    std::unique_ptr<TCrystal> crystal = MakeCrystal(setup);

    TCrystalView3d view;
    if (argc > 5 && std::string(argv[5]) == "faces")
        view.SetLook(TCrystalView3d::TLook::Faces);
    view.resize(800, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view, 30000)) {
        std::fputs("the window was not shown\n", stderr);
        return 1;
    }
    view.SetFrame(PlateFrameOf(*crystal), true);
    std::vector<double> readMs, meshMs;
    QElapsedTimer clock;
    for (int tick = 1; tick <= steps && !crystal->Ended(); ++tick) {
        crystal->Tick();
        if (tick % 20 != 0)
            continue;
        clock.start();
        auto frame = PlateFrameOf(*crystal);
        readMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.start();
        view.SetFrame(std::move(frame), false);
        meshMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    view.SetFrame(PlateFrameOf(*crystal), false);
    view.FitCrystal();
    view.repaint();
    std::sort(readMs.begin(), readMs.end());
    std::sort(meshMs.begin(), meshMs.end());

    clock.start();
    const std::int64_t before = view.FramesPainted();
    for (int frame = 0; frame < frames; ++frame) {
        view.Orbit(1.2F, 0);
        while (view.FramesPainted() < before + frame + 1)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        view.makeCurrent();
        view.context()->functions()->glFinish();
        view.doneCurrent();
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const auto* renderer = reinterpret_cast<const char*>(
        (view.makeCurrent(), view.context()->functions()->glGetString(GL_RENDERER)));
    std::printf("renderer: %s\n", renderer ? renderer : "?");
    std::printf("crystal: %s, %d x %d cells, %lld ticks, %d in the crystal, %zu triangles\n",
                named.c_str(), crystal->Cols(), crystal->Rows(),
                static_cast<long long>(crystal->Ticks()), crystal->Count(),
                view.Mesh().Triangles());
    if (!meshMs.empty())
        std::printf("a frame of growth (every 20 ticks): the plate read median %.2f ms, most "
                    "%.2f ms; the view's update median %.2f ms, most %.2f ms\n",
                    readMs[readMs.size() / 2], readMs.back(), meshMs[meshMs.size() / 2],
                    meshMs.back());
    std::printf("orbit: %d frames in %.2f s, %.1f frames per second\n", frames, seconds,
                frames / seconds);
    if (argc > 6 && !view.ViewImage().save(QString::fromLocal8Bit(argv[6]))) {
        std::fprintf(stderr, "could not write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
