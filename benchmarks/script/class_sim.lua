-- Classes: a scheduler simulation. Tasks hand packets to devices through
-- queues; tasks, devices, queues and packets are classes, the devices
-- inherit their methods, methods call methods and test fields for nil.
local Packet = {}
Packet.__index = Packet
function Packet.new(id, size) return setmetatable({ id = id, size = size, next = nil }, Packet) end

local Queue = {}
Queue.__index = Queue
function Queue.new() return setmetatable({ head = nil, tail = nil, count = 0 }, Queue) end
function Queue:push(p)
  if self.tail == nil then self.head = p else self.tail.next = p end
  self.tail = p
  self.count = self.count + 1
end
function Queue:pop()
  local p = self.head
  if p ~= nil then
    self.head = p.next
    if self.head == nil then self.tail = nil end
    p.next = nil
    self.count = self.count - 1
  end
  return p
end

local Device = {}
Device.__index = Device
function Device.new(class, name, speed)
  return setmetatable({ name = name, speed = speed, busy = 0, done = 0, queue = Queue.new() }, class)
end
function Device:accept(p) self.queue:push(p) end
function Device:cost(p) return p.size >> 3 end
function Device:tick()
  if self.busy > 0 then self.busy = self.busy - 1; return 0 end
  local p = self.queue:pop()
  if p == nil then return 0 end
  self.busy = self:cost(p)
  self.done = self.done + p.size
  return 1
end

local Disk = setmetatable({}, { __index = Device })
Disk.__index = Disk
function Disk:cost(p) return (p.size >> 3) + self.speed end

local Net = setmetatable({}, { __index = Device })
Net.__index = Net
function Net:cost(p) return p.size % 3 end

local Task = {}
Task.__index = Task
function Task.new(id, device) return setmetatable({ id = id, device = device, sent = 0, seed = id + 1 }, Task) end
function Task:nextSize()
  self.seed = (self.seed * 1103515245 + 12345) % 2147483648
  return self.seed % 16 + 1
end
function Task:run()
  self.device:accept(Packet.new(self.sent, self:nextSize()))
  self.sent = self.sent + 1
end

local function run(ticks)
  local devices = { Device.new(Disk, "disk", 1), Device.new(Net, "net", 2), Device.new(Device, "cpu", 3) }
  local tasks = {}
  for i = 0, 11 do tasks[#tasks + 1] = Task.new(i, devices[i % 3 + 1]) end
  local handled = 0
  for t = 0, ticks - 1 do
    for _, task in ipairs(tasks) do if (t + task.id) % 16 == 0 then task:run() end end
    for _, device in ipairs(devices) do handled = handled + device:tick() end
  end
  local total = 0
  for _, device in ipairs(devices) do total = total + device.done + device.queue.count end
  return handled .. " " .. total
end
print("class sim: " .. run(400000))
