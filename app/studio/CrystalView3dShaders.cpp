#include "CrystalView3dShaders.h"

namespace {

// The light behind and above the crystal, as snow crystals are photographed, over a dark ground;
// the surface refracts and reflects the same.
#define FROSTBLOOM_ENVIRONMENT                                                                     \
    "uniform vec3 lightDirection;\n"                                                               \
    "vec3 Environment(vec3 d) {\n"                                                                 \
    "    float up = clamp(d.z * 0.5 + 0.5, 0.0, 1.0);\n"                                           \
    "    vec3 ground = mix(vec3(0.02, 0.03, 0.05), vec3(0.10, 0.14, 0.22), up);\n"                 \
    "    float glow = max(dot(normalize(d), lightDirection), 0.0);\n"                              \
    "    return ground + vec3(0.45, 0.60, 0.80) * pow(glow, 3.0) + vec3(0.9) * pow(glow, 80.0);\n" \
    "}\n"

} // namespace

namespace CrystalShaders {

const char* const Mesh = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 viewProjection;
uniform vec4 clipPlane;
out vec3 world;
void main() {
    world = position;
    gl_Position = viewProjection * vec4(position, 1.0);
    gl_ClipDistance[0] = dot(clipPlane, vec4(position, 1.0));
}
)";

const char* const Surface = "#version 330 core\n" FROSTBLOOM_ENVIRONMENT R"(
in vec3 world;
uniform vec3 eye;
uniform int ice;
uniform sampler2D thickness;
// A plate about z = 0: its faces flat, its half thickness over each cell and that thickness's
// slope along x and y in halfThickness (cells of the lattice), which tilts the faces' normals. origin and scale take a point
// to the lattice's corner units: corner = world / scale + origin.
uniform int plate;
uniform sampler2D halfThickness;
uniform vec3 origin;
uniform vec3 scale;
uniform int hex;
uniform ivec2 cells;
uniform vec2 viewport;
out vec4 colour;
// The plate's half thickness and its slope along x and y at a point of the plane, linear between
// the cells' centres.
vec3 PlateAt(vec2 p) {
    vec2 c = p / scale.xy + origin.xy;
    vec2 size = vec2(cells);
    if (hex == 0)
        return texture(halfThickness, vec2(c.x, -c.y) / size).rgb;
    // Odd rows lie half a cell to the right: along each of the two rows about the point, then
    // between them.
    float row = -c.y / 3.0;
    float r0 = floor(row);
    vec3 a = texture(halfThickness, vec2((c.x - mod(r0, 2.0)) / 2.0 + 0.5, r0 + 0.5) / size).rgb;
    vec3 b =
        texture(halfThickness, vec2((c.x - mod(r0 + 1.0, 2.0)) / 2.0 + 0.5, r0 + 1.5) / size).rgb;
    return mix(a, b, row - r0);
}
void main() {
    // Each face is flat: its normal from the change of position across the pixel.
    vec3 n = normalize(cross(dFdx(world), dFdy(world)));
    vec3 v = normalize(world - eye);
    float plateHalf = 0.0;
    if (plate == 1) {
        vec3 here = PlateAt(world.xy);
        plateHalf = here.x;
        // A face of the plate's top or bottom: the normal of the surface at +-plateHalf.
        if (abs(n.z) > 0.5)
            n = normalize(vec3(-here.y, -here.z, world.z > 0.0 ? 1.0 : -1.0));
    }
    if (dot(n, v) > 0.0)
        n = -n;
    float facing = clamp(-dot(v, n), 0.0, 1.0);
    if (ice == 0) {
        float lit = 0.25 + 0.55 * facing + 0.35 * max(dot(n, lightDirection), 0.0);
        colour = vec4(vec3(0.78, 0.86, 0.95) * lit, 1.0);
        return;
    }
    // Schlick's Fresnel term for ice (refractive index 1.31).
    float f0 = 0.0180;
    float fresnel = f0 + (1.0 - f0) * pow(1.0 - facing, 5.0);
    vec3 reflected = Environment(reflect(v, n));
    vec3 refracted = Environment(refract(v, n, 1.0 / 1.31));
    // Through a plate, twice its half thickness there, longer the more the ray slants.
    float crossed = plate == 1 ? 2.0 * plateHalf / max(abs(v.z), 0.05)
                               : max(texture(thickness, gl_FragCoord.xy / viewport).r, 0.0);
    // Thick ice darkens, and blue least.
    vec3 through = refracted * exp(-crossed * vec3(0.060, 0.030, 0.014)) * vec3(0.80, 0.92, 1.0);
    float sparkle = pow(max(dot(reflect(v, n), lightDirection), 0.0), 40.0);
    vec3 body = vec3(0.16, 0.24, 0.34) * (0.4 + 0.6 * facing);
    colour = vec4(mix(through + body, reflected, fresnel) + 0.6 * sparkle, 1.0);
}
)";

const char* const Thickness = R"(#version 330 core
in vec3 world;
uniform vec3 eye;
out vec4 colour;
void main() {
    float d = distance(world, eye);
    colour = vec4(gl_FrontFacing ? -d : d, 0.0, 0.0, 1.0);
}
)";

const char* const Plane = R"(#version 330 core
uniform mat4 viewProjection;
uniform vec3 corner;
uniform vec3 sideA;
uniform vec3 sideB;
out vec3 world;
void main() {
    // Two triangles from the vertex number alone.
    const vec2 at[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
    vec2 t = at[gl_VertexID];
    world = corner + t.x * sideA + t.y * sideB;
    gl_Position = viewProjection * vec4(world, 1.0);
}
)";

const char* const Cap = R"(#version 330 core
in vec3 world;
uniform vec3 eye;
// The lattice's corner units of a mesh unit's point: corner = world / scale + origin.
uniform vec3 origin;
uniform vec3 scale;
uniform int hex;
uniform int vertical;
uniform int middleRow;
uniform ivec2 cells;
uniform int mask;
uniform sampler2D field;
uniform sampler2D palette;
out vec4 colour;
void main() {
    vec3 c = world / scale + origin;
    ivec2 cell;
    if (vertical == 1) {
        int odd = middleRow & 1;
        cell = hex == 1 ? ivec2(floor((c.x - float(odd)) / 2.0 + 0.5), int(floor(c.z)))
                        : ivec2(floor(c.x), int(floor(c.z)));
    } else if (hex == 1) {
        // The nearest centre of the three rows about the point: the hexagon it lies in.
        int row = int(floor(-c.y / 3.0 + 0.5));
        float best = 1e30;
        for (int y = row - 1; y <= row + 1; ++y) {
            int odd = y & 1;
            int x = int(floor((c.x - float(odd)) / 2.0 + 0.5));
            vec2 d = vec2((c.x - float(2 * x + odd)) * scale.x, (c.y + 3.0 * float(y)) * scale.y);
            float dd = dot(d, d);
            if (dd < best) {
                best = dd;
                cell = ivec2(x, y);
            }
        }
    } else {
        cell = ivec2(floor(c.x), int(floor(-c.y)));
    }
    if (cell.x < 0 || cell.y < 0 || cell.x >= cells.x || cell.y >= cells.y)
        discard;
    vec2 value = texelFetch(field, cell, 0).rg;
    if (mask == 1) {
        if (value.g < 0.5)
            discard;
        float d = distance(world, eye);
        colour = vec4(gl_FrontFacing ? -d : d, 0.0, 0.0, 1.0);
        return;
    }
    colour = value.g > 0.5 ? vec4(0.93, 0.97, 1.0, 1.0)
                           : vec4(texture(palette, vec2(value.r, 0.5)).rgb, 1.0);
}
)";

// On a grid of GroundColumns x GroundRows rectangles, two triangles each, the light reckoned at
// their corners: it changes slowly across the view, and a software renderer pays for every pixel
// of a pass.
const char* const GroundVertex = "#version 330 core\n" FROSTBLOOM_ENVIRONMENT R"(
uniform mat4 inverseViewProjection;
uniform ivec2 grid;
out vec3 light;
void main() {
    const ivec2 corner[6] = ivec2[](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
    int cell = gl_VertexID / 6;
    ivec2 at = ivec2(cell % grid.x, cell / grid.x) + corner[gl_VertexID % 6];
    vec2 place = vec2(at) / vec2(grid) * 2.0 - 1.0;
    vec4 far = inverseViewProjection * vec4(place, 1.0, 1.0);
    vec4 near = inverseViewProjection * vec4(place, -1.0, 1.0);
    light = Environment(normalize(far.xyz / far.w - near.xyz / near.w));
    gl_Position = vec4(place, 1.0, 1.0);
}
)";

const char* const Ground = R"(#version 330 core
in vec3 light;
out vec4 colour;
void main() {
    colour = vec4(light, 1.0);
}
)";

const char* const LinesVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 viewProjection;
void main() {
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

const char* const Lines = R"(#version 330 core
uniform vec4 tint;
out vec4 colour;
void main() {
    colour = tint;
}
)";

const char* const OverlayVertex = R"(#version 330 core
out vec2 at;
void main() {
    vec2 corner = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);
    // The picture's first row at the top.
    at = vec2(corner.x + 1.0, 1.0 - corner.y) / 2.0;
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

const char* const Overlay = R"(#version 330 core
in vec2 at;
uniform sampler2D texts;
out vec4 colour;
void main() {
    colour = texture(texts, at);
}
)";

} // namespace CrystalShaders
