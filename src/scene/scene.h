// The scene: the append-only store a course's world is built into, the geometry builders, the
// heightmap terrain and its walls, the sky box, the compiled render arrays and the palm sway.
// All of it is one value, Scene, that the course's world holds; every operation is handed the
// scene it works on. Loading and the track layout build; the render pass, the dust trail and
// the sway read and write the compiled arrays. Nothing here talks to the keyboard or the sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace view {
struct Camera;
}

namespace scene {

// ---------------------------------------------------------------------------------------------
// Store records

struct SceneVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // world units, y up
};

enum FaceType : uint8_t {
    QuadFace = 0,
    BillboardFace = 2,
    SkyFace = 3,
    DoubleSidedFace = 4,
};

struct SceneFace {
    int32_t corner1 = 0;  // vertex index; billboard: centre vertex
    int32_t corner2 = 0;  // vertex index; billboard: width in world units
    int32_t corner3 = 0;  // vertex index; billboard: height in world units
    int32_t corner4 = 0;  // vertex index; billboard: 0
    int32_t quadId = 0;   // platform quad drawing the face, 0 for none
    uint8_t faceType = QuadFace;
    float transparency = 0.0f;  // 0 opaque .. 255 invisible
    int32_t hasTexCoords = 0;
    float texCoords[8] = {};  // (u, v) of corners 1, 4, 2, 3 in this order
    int32_t hasTextureRect = 0;
    int32_t textureRect[4] = {};  // x, y, width, height in texture pixels
};

struct Billboard {
    int32_t id = 0;         // the caller's name
    int32_t faceIndex = 0;  // its face in the store and in the compiled faces
};

struct PalmObject {
    int32_t firstVertex = 0;      // first of its 15 vertices
    int32_t sways = 0;            // 1 when it sways
    float swayScale = 0.0f;       // height / 4000
    int32_t firstRestVertex = 0;  // first of its 15 rest positions
};

// Filled once at start-up, never changed after CompileScene.
struct SceneStore {
    std::vector<SceneVertex> sceneVertices;
    std::vector<SceneFace> sceneFaces;
    std::vector<SceneVertex> restVertices;
    std::vector<PalmObject> palmObjects;
    std::vector<Billboard> billboards;
    int32_t currentFace = -1;  // index of the most recently appended face
};

struct Scene;

int AddVertex(Scene& scene, float x, float y, float z);
int AddFace(Scene& scene, int corner1, int corner2, int corner3, int corner4, int quadId,
            int faceType, int transparency);
void SetFaceTextureRect(Scene& scene, int x, int y, int width, int height);
// Pairs for corners 1, 2, 3, 4; stored in the order 1, 4, 2, 3.
void SetFaceTexCoords(Scene& scene, float u1, float v1, float u2, float v2, float u3, float v3,
                      float u4, float v4);
void AddRestVertex(Scene& scene, float x, float y, float z);
int AddBillboard(Scene& scene, int id, float x, float y, float z, int width, int height, int quadId,
                 int transparency);
// The three setters write the compiled arrays; call them only after CompileScene.
void SetBillboardTransparency(Scene& scene, int id, int transparency);
void SetBillboardPosition(Scene& scene, int id, float x, float y, float z);
void SetBillboardSize(Scene& scene, int id, int width, int height);

// ---------------------------------------------------------------------------------------------
// Builders

struct Point3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

int FindOrAddVertex(Scene& scene, float x, float y, float z);
int AddFaceByCorners(Scene& scene, Point3 p1, Point3 p2, Point3 p3, Point3 p4, int quadId,
                     int faceType, int transparency);
void BuildPanel(Scene& scene, Point3 k1, Point3 k2, Point3 k3, Point3 k4, int quadId, int columns,
                int rows);
void TransformBuiltTexCoords(Scene& scene, float a, float b, float c, float d);
void BuildPalmTree(Scene& scene, int x, int y, int z, int width, int height, int quadId, int sways);

// The builders' index of the store's vertices by integer position (see builders.cpp).
struct VertexIndex {
    struct Slot {
        int32_t x = 0, y = 0, z = 0;
        int32_t vertex = -1;  // -1: empty
    };
    std::vector<Slot> slots;
    int32_t used = 0;
    int32_t indexedCount = 0;  // store vertices 0 .. indexedCount - 1 are in the table
};

// ---------------------------------------------------------------------------------------------
// Terrain

struct TerrainGrid {
    int32_t loaded = 0;            // 1 once a heightmap was read
    int32_t cellSize = 0;          // cell edge in world units
    int32_t cells = 0;             // cells per side
    int32_t originX = 0;           // world x of grid point (0, 0)
    int32_t originZ = 0;           // world z of grid point (0, 0)
    std::vector<int32_t> heights;  // (cells + 1)^2 samples, index xi * (cells + 1) + zi
};

void LoadTerrain(Scene& scene, const std::string& heightmapPath, const std::string& texturePath,
                 int heightScale, int worldSize, int originX, int originZ);
// The ground height under (x, z) on a grid: 0 outside it or when it is not loaded.
float TerrainHeightAt(const TerrainGrid& grid, int x, int z);
void BuildBoundaryWalls(Scene& scene, int segments);
// Frees the textures the terrain and the sky box loaded and forgets their quads: the scene's
// course is dropped.
void DropScene(const Scene& scene);

// ---------------------------------------------------------------------------------------------
// Sky box

struct SkyBox {
    int32_t loaded = 0;
    int32_t scale = 0;        // half the cube's edge, 500000
    int32_t firstQuad = 0;    // the sides' quads follow it (the bottom's last)
    int32_t firstVertex = 0;  // first of the 26 sky vertices
};

void LoadSkyBox(Scene& scene, const std::string& folderPath);
// The picture files LoadSkyBox reads from a folder, in its order (the bottom may be missing).
std::vector<std::string> SkyBoxFiles(const std::string& folderPath);
void AddSkyFace(Scene& scene, int a, int b, int c, int d, int quadId, int quarter,
                int textureWidth);
// Moves the 26 compiled sky vertices around the camera.
void CenterSkyBoxOnCamera(Scene& scene, const view::Camera& camera);

// ---------------------------------------------------------------------------------------------
// Render arrays: the flat copies the per-frame code works on.

struct ViewVertex {
    float screenX = 0.0f, screenY = 0.0f;  // projected position in pixels
    float depth = 0.0f;                    // distance along the view direction, > 0
};

struct DepthKey {
    float depth = 0.0f;
    int32_t faceIndex = 0;
};

struct RenderArrays {
    std::vector<SceneVertex> worldVertices;
    std::vector<ViewVertex> viewVertices;
    std::vector<SceneFace> faces;
    std::vector<DepthKey> depthKeys;
    std::vector<SceneVertex> restPositions;
    int32_t lastVertexIndex = -1;
    int32_t lastFaceIndex = -1;
    int32_t sceneCompiled = 0;
};

void CompileScene(Scene& scene);

// ---------------------------------------------------------------------------------------------
// Moving things: geometry placed anew each frame (cars), handed to the render pass beside the
// world and sorted with its faces.

struct Mover {
    std::vector<SceneVertex> vertices;  // world positions this frame
    std::vector<SceneFace> faces;       // corners index vertices
    std::vector<float> lifts;           // per face: sorted as if this much nearer the camera
};

// The rally car of car.txt: faces in the car's own frame (+z forward, +x right, y up, the
// origin on the ground under its middle), wheel faces about their wheel's centre.
enum class CarPart : int32_t { Body, Window, WheelFL, WheelFR, WheelRL, WheelRR };
constexpr int kCarWheels = 4;

struct CarModelFace {
    CarPart part = CarPart::Body;
    float lift = 0.0f;
    SceneVertex corners[4];       // top-left, top-right, bottom-right, bottom-left from outside
    int32_t textureRect[4] = {};  // x, y, width, height on the car's sheet
};

struct CarModel {
    std::vector<CarModelFace> faces;
    SceneVertex wheelCentres[kCarWheels];  // front left, front right, rear left, rear right
    float wheelRadius = 36.0f;
};

// Reads the text of car.txt. False, with the reason in why, for anything that is not a sound
// model (unknown lines, bad numbers, a missing wheel, too many faces).
bool ParseCarModel(const std::string& text, CarModel* model, std::string* why);

// Where and how a car model is drawn this frame.
struct CarModelPose {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // the point on the ground under the car's middle
    float heading = 0.0f;                // degrees, 0 along +z
    float pitch = 0.0f;                  // degrees, positive nose down
    float roll = 0.0f;                   // degrees, positive right side up
    float steer = 0.0f;                  // front wheels, degrees, positive right
    float wheelTurn = 0.0f;              // degrees the wheels have rolled
    float transparency = 0.0f;           // 0 opaque .. 255 invisible
};

// Places the model as the pose says into mover (its storage reused); quadId draws every face.
// Its faces are lifted to sort after the ground cells the car stands on.
void PoseCarModel(const CarModel& model, const CarModelPose& pose, int quadId, Mover& mover);

// ---------------------------------------------------------------------------------------------
// Palm sway

// Advances the sway by frame factor f and leans the swaying palms.
void SwayPalms(Scene& scene, float f);
void SetSwayStrength(Scene& scene, int strength);

// ---------------------------------------------------------------------------------------------
// The scene of one course: everything above, built by its loading and dropped with it.

struct Scene {
    SceneStore store;
    RenderArrays arrays;
    TerrainGrid terrain;
    SkyBox skyBox;
    SceneVertex skyOffsets[26] = {};
    int32_t builtFacesBegin = 0;  // face count before the most recent BuildPanel / LoadTerrain
    int32_t builtFacesEnd = 0;    // face count after it
    float swayPhase = 0.0f;       // degrees, runs for the whole run
    int32_t swayStrength = 30;    // 30 by default, 40 after loading
    VertexIndex vertexIndex;
    std::vector<int> textures;  // pictures loaded for it (platform handles), freed with it
    std::vector<int> quads;     // the quads drawing them
};

}  // namespace scene
