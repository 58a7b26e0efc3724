-- Constraint solver: a cloth of particles held by distance constraints and
-- diagonal ropes (a subclass that only resists stretching), stepped by a
-- Solver that moves the particles and calls satisfy() on every constraint
-- several times a step; the top edge is pulled apart until links tear.
local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, { __index = parent }) end
  return c
end

local Particle = class()
function Particle.new(x, y, invMass)
  local o = setmetatable({}, Particle)
  o:init(x, y, invMass)
  return o
end
function Particle:init(x, y, invMass)
  self.x = x
  self.y = y
  self.px = x
  self.py = y
  self.ax = 0
  self.ay = 0
  self.invMass = invMass
end
function Particle:apply(fx, fy)
  self.ax = self.ax + fx * self.invMass
  self.ay = self.ay + fy * self.invMass
end
function Particle:integrate(dt2, damping)
  local vx = (self.x - self.px) * damping
  local vy = (self.y - self.py) * damping
  self.px = self.x
  self.py = self.y
  self.x = self.x + vx + self.ax * dt2
  self.y = self.y + vy + self.ay * dt2
  self.ax = 0
  self.ay = 0
end
function Particle:move(dx, dy)
  self.x = self.x + dx * self.invMass
  self.y = self.y + dy * self.invMass
end
function Particle:distance(o)
  local dx = o.x - self.x
  local dy = o.y - self.y
  return math.sqrt(dx * dx + dy * dy)
end
function Particle:pinTo(x, y) self.x = x; self.y = y; self.px = x; self.py = y end
function Particle:keepInside(width, height)
  if self.x < 0 then self.x = 0 elseif self.x > width then self.x = width end
  if self.y > height then self.y = height; self.py = height end
end

local Constraint = class()
function Constraint.new(a, b, stiffness)
  local o = setmetatable({}, Constraint)
  o:init(a, b, stiffness)
  return o
end
function Constraint:init(a, b, stiffness)
  self.a = a
  self.b = b
  self.rest = a:distance(b)
  self.stiffness = stiffness
end
function Constraint:length() return self.a:distance(self.b) end
function Constraint:satisfy()
  local a = self.a
  local b = self.b
  local dx = b.x - a.x
  local dy = b.y - a.y
  local d = math.sqrt(dx * dx + dy * dy)
  local w = a.invMass + b.invMass
  if w == 0 or d == 0 then return 1 end
  local diff = (d - self.rest) / (d * w) * self.stiffness
  a:move(dx * diff, dy * diff)
  b:move(-dx * diff, -dy * diff)
  return d / self.rest
end
function Constraint:stretch() return self:length() / self.rest end

-- A rope pulls its ends together when stretched and lets them come closer.
local Rope = class(Constraint)
function Rope.new(a, b, stiffness)
  local o = setmetatable({}, Rope)
  o:init(a, b, stiffness)
  return o
end
function Rope:satisfy()
  if self:length() <= self.rest then return 1 end
  return Constraint.satisfy(self)
end

local Solver = class()
function Solver.new(iterations, tearAt)
  local o = setmetatable({}, Solver)
  o:init(iterations, tearAt)
  return o
end
function Solver:init(iterations, tearAt)
  self.iterations = iterations
  self.tearAt = tearAt
  self.particles = {}
  self.constraints = {}
  self.pins = {}
  self.gravity = 0.05
  self.torn = 0
end
function Solver:add(p) self.particles[#self.particles + 1] = p; return p end
function Solver:link(c) self.constraints[#self.constraints + 1] = c end
function Solver:step(dt, wind, spread)
  local dt2 = dt * dt
  for _, p in ipairs(self.particles) do
    p:apply(wind, self.gravity)
    p:integrate(dt2, 0.99)
  end
  local half = #self.pins >> 1
  for i, p in ipairs(self.pins) do
    if i <= half then p:pinTo(p.x - spread, p.y) else p:pinTo(p.x + spread, p.y) end
  end
  for k = 0, self.iterations - 1 do for _, c in ipairs(self.constraints) do c:satisfy() end end
  local torn = 0
  for _, c in ipairs(self.constraints) do if c:stretch() > self.tearAt then torn = torn + 1 end end
  if torn > 0 then
    local kept = {}
    for _, c in ipairs(self.constraints) do if c:stretch() <= self.tearAt then kept[#kept + 1] = c end end
    self.constraints = kept
    self.torn = self.torn + torn
  end
  for _, p in ipairs(self.particles) do p:keepInside(1000, 600) end
end

local function run(cols, rows, steps)
  local solver = Solver.new(4, 1.8)
  local grid = {}
  for r = 0, rows - 1 do for c = 0, cols - 1 do
    local invMass = 1
    if r == 0 and c % 4 == 0 then invMass = 0 end
    local p = solver:add(Particle.new(300 + c * 10, 50 + r * 10, invMass))
    if invMass == 0 then solver.pins[#solver.pins + 1] = p end
    grid[#grid + 1] = p
  end end
  for r = 0, rows - 1 do for c = 0, cols - 1 do
    local p = grid[r * cols + c + 1]
    if c + 1 < cols then solver:link(Constraint.new(p, grid[r * cols + c + 1 + 1], 1)) end
    if r + 1 < rows then solver:link(Constraint.new(p, grid[(r + 1) * cols + c + 1], 1)) end
    if c + 1 < cols and r + 1 < rows then solver:link(Rope.new(p, grid[(r + 1) * cols + c + 1 + 1], 0.5)) end
  end end
  local seed = 1
  for s = 0, steps - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local wind = ((seed >> 16) % 100 - 50) / 200
    local spread = 0
    if s * 2 >= steps then spread = 0.25 end
    solver:step(1, wind, spread)
  end
  local sumX = 0
  local sumY = 0
  for _, p in ipairs(solver.particles) do
    sumX = sumX + math.floor(p.x * 100)
    sumY = sumY + math.floor(p.y * 100)
  end
  return #solver.particles .. " " .. #solver.constraints .. " " .. solver.torn .. " " .. sumX .. " " .. sumY
end
print("constraint solver: " .. run(20, 15, 360))
