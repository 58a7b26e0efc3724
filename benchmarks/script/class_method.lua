-- Class method calls: shapes of a small class hierarchy, moved and measured
-- through methods that are found on the class or inherited from a parent.
local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, { __index = parent }) end
  return c
end

local Shape = class()
function Shape.new(x, y) return setmetatable({ x = x, y = y }, Shape) end
function Shape:move(dx, dy) self.x = self.x + dx; self.y = self.y + dy end
function Shape:area() return 0 end
function Shape:weight() return self:area() + 1 end

local Rect = class(Shape)
function Rect.new(x, y, w, h) return setmetatable({ x = x, y = y, w = w, h = h }, Rect) end
function Rect:area() return self.w * self.h end

local Square = class(Rect)
function Square.new(x, y, side) return setmetatable({ x = x, y = y, w = side, h = side }, Square) end

local Circle = class(Shape)
function Circle.new(x, y, r) return setmetatable({ x = x, y = y, r = r }, Circle) end
function Circle:area() return 3 * self.r * self.r end

local function run(n)
  local shapes = { Rect.new(0, 0, 2, 3), Square.new(1, 1, 4), Circle.new(2, 2, 5), Shape.new(3, 3) }
  local s = 0
  for i = 0, n - 1 do
    local shape = shapes[(i & 3) + 1]
    shape:move(1, -1)
    s = s + shape:weight()
  end
  return s .. " " .. shapes[2].x .. " " .. shapes[3].y
end
print("class method: " .. run(3000000))
